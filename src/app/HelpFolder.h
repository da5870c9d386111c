#pragma once
// Where the guide, the quick guide and the release notes are: beside the
// program in a build tree and on Windows, and in the data folder of an
// installed tree (bin/../share/kestra) on Linux.

#include <string>

namespace kestra::app {

// The folder to look in, with its trailing separator, for a program in
// `programFolder` (also with one). The program's own folder when it holds
// the guide or when no installed folder exists.
std::string HelpFolder(const std::string& programFolder);

} // namespace kestra::app
