/*
 * Links the plan to the configuration holder in both directions. PrepareConfiguration turns the
 * plan into the holder's configuration and runs the link's check before marking it.
 * LoadFromInstrument checks the holder's version word first and then either takes the
 * configuration over into the plan or resets the plan to defaults.
 */
#include "planning/PlanPreparation.h"

#include "formats/ZorvConf.h"
#include "planning/Config.h"
#include "planning/PlanningConstants.h"

namespace kestra {

namespace {

// Configuration version word some instruments carry from the factory; it is
// accepted like the program's own.
constexpr std::uint16_t kFactoryConfigurationVersion = 100;

} // namespace

bool PrepareConfiguration(CConfig& plan, CZorvConf& holder, const AcceptConfigurationFn& accept)
{
    // Compute must run first so that ToInstrument converts the current derived values.
    plan.Compute();
    plan.ToInstrument(holder);
    // A missing check counts as acceptance. The holder is still marked below even when the check
    // refuses.
    const bool accepted = accept ? accept(holder) : true;
    const int coordinates = holder.GetCoordinateSystem();
    if (coordinates != plan.coordinateSystem) plan.coordinateSystem = coordinates;
    // The version and serial output marks are set only after the check, so the check sees the
    // converted configuration without them.
    holder.SetConfigurationVersion(planning::kProgramVersionNumber);
    holder.SetMode(static_cast<std::uint16_t>(holder.GetMode() | ModeBit::SerialOutput));
    // The checksum comes last because it must cover every change made to the user configuration
    // above.
    holder.UpdateUserChecksum();
    return accepted;
}

LoadFromInstrumentResult LoadFromInstrument(CConfig& plan, const CZorvConf& holder, bool extended,
                                            std::string& message)
{
    // Cleared first, so a Loaded result always comes with an empty message.
    message.clear();
    LoadFromInstrumentResult result = LoadFromInstrumentResult::Loaded;
    const std::uint16_t version = holder.GetConfigurationVersion();
    if (version != planning::kProgramVersionNumber) {
        if (extended || version == kFactoryConfigurationVersion) {
            message = planning::kMsgInstrumentVersionWarning;
            result = LoadFromInstrumentResult::Warning;
        } else {
            message = planning::kMsgInstrumentVersionRefused;
            // On refusal FromInstrument is never called, so nothing of the holder reaches the
            // plan.
            plan.SetDefaults();
            return LoadFromInstrumentResult::UsedDefaults;
        }
    }
    plan.FromInstrument(holder, extended);
    return result;
}

} // namespace kestra
