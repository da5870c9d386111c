#pragma once
// Who the simulated instrument is: its factory configuration images and the
// capabilities that follow from them, as named presets so that every branch
// of the program can meet an instrument that takes it.

#include "formats/ZorvConf.h"
#include "sim/SimClock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestra::sim {

using UserImage = CZorvConf::UserImage;

struct SimIdentity {
    std::string preset;
    // The hardware, head and extended head images the instrument reports;
    // the holder's user image is not used (the engine keeps its own).
    CZorvConf conf;
    // Old firmware knows neither "SB" nor "GE", and its boot loader cannot
    // report the checksum of the image it holds.
    bool knowsStoreBaud = true;
    bool knowsConfigError = true;
    bool bootLoaderCrc = true;

    // A head with an extended configuration also keeps its pressure offset
    // in the instrument's offset register.
    bool HasExtendedHead() const { return conf.HasOffsetRegister(); }
    // The 8 characters of "ID" and "RP", as the images hold them.
    std::string Identification() const;
    std::string HeadIdentification() const;
};

std::vector<std::string_view> PresetNames();
// One line per preset for --help.
std::string PresetHelp();
std::optional<SimIdentity> MakePreset(std::string_view name);

// The user configuration the instrument leaves the factory with, its
// deployment start time the instrument's time `now`.
UserImage FactoryUserConfig(const SimIdentity& id, InstrumentMs now);

} // namespace kestra::sim
