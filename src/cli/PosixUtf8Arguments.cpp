#include "cli/Utf8Arguments.h"

namespace kestra::cli {

// The bytes the shell passed are the file names themselves.
Utf8Arguments::Utf8Arguments(int argc, char** argv) { Keep(std::vector<std::string>(argv, argv + argc)); }

} // namespace kestra::cli
