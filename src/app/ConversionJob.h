#pragma once
// What the conversion dialog decides without a widget: the output flags of
// its choices, the output base name, the time span check and the outputs a
// converted file has for viewing.

#include "conversion/ConversionTypes.h"

#include <optional>
#include <string>
#include <vector>

namespace kestra::app {

struct ConversionChoices {
    bool header = true, velocity = true, sensors = true;
    bool checksumControl = true, burstFiles = false, analogScaling = false;
    OutputFormat format = OutputFormat::Text;
    std::string folder, prefix, postfix; // an empty folder: the input file's own
    std::optional<RecordTime> from, to;
};

// The state log always, the checked data files, and the extended mode's bit.
std::uint32_t ConversionOutputFlags(const ConversionChoices& choices, bool extendedMode);

// Folder (or the input's own), prefix, the input's name up to its last '.', postfix.
std::string ConversionOutputBase(const std::string& input, const ConversionChoices& choices);

// Two inputs whose outputs share one base would write over each other (the
// same name from two folders saved in one, or a prefix or postfix that makes
// two names equal): the text that refuses the run, or nullopt when every base
// is its own.
std::optional<std::string> ConversionOutputClash(const std::vector<std::string>& inputs,
                                                 const ConversionChoices& choices);

// "To" must come after "From" when both are set.
bool ValidTimeSpan(const std::optional<RecordTime>& from, const std::optional<RecordTime>& to);

// One "View file:" entry: its name and every file of the converted set that has its ending.
struct ConversionOutputView {
    std::string label;
    std::vector<std::string> paths;
};
// The outputs of `base` that exist, in the dialog's order.
std::vector<ConversionOutputView> ExistingConversionOutputs(const std::string& base);

} // namespace kestra::app
