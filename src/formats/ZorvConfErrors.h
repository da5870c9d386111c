#pragma once
// Texts for the configuration error codes the instrument reports when it
// refuses a user configuration.

#include <string>
#include <string_view>

namespace kestra {

// Empty for code 0; otherwise "\r[code] " followed by the code's message. A
// code the program does not know gives "Unkown error." followed by
// `resourceText` (an optional text supplied by the caller).
std::string ConfigurationErrorText(int code, std::string_view resourceText = {});

// The message alone, or an empty view for an unknown code.
std::string_view ConfigurationErrorMessage(int code);

} // namespace kestra
