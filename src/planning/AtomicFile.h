#pragma once
// Whole-file writes that never leave a half-written file in place: the bytes
// go to a temporary file in the same folder, which then replaces the target.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kestra {

// False with a reason in `error` when the file could not be written; the
// previous content of `path` is then untouched.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string& error);

} // namespace kestra
