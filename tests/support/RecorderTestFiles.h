#pragma once
// Small file helpers for recorder tests: a fresh folder per test and whole
// file contents.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestra::test {

// An empty folder under the system's temporary folder, removed on destruction.
class RecorderTempDir {
public:
    RecorderTempDir();
    ~RecorderTempDir();
    RecorderTempDir(const RecorderTempDir&) = delete;
    RecorderTempDir& operator=(const RecorderTempDir&) = delete;
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

std::vector<std::uint8_t> ReadRecorderTestFile(const std::string& path);
void WriteRecorderTestFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace kestra::test
