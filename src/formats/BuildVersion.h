#pragma once
// The version of this build, as `--version` and About show it and the
// packages carry it: "0.1.0+412.g1a2b3c4" between releases.

namespace kestra {

const char* BuildVersion();

} // namespace kestra
