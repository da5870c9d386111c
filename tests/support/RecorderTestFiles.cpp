/*
 * Gives each test a fresh temporary folder and reads or writes whole binary files. Folders are
 * named by process id and a process-wide counter, so they differ within a process and between
 * concurrent processes.
 */
#include "RecorderTestFiles.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kestra::test {

RecorderTempDir::RecorderTempDir()
{
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("kestra-rec-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // Leftovers of an earlier run with the same name are removed first.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
}

RecorderTempDir::~RecorderTempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::vector<std::uint8_t> ReadRecorderTestFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteRecorderTestFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kestra::test
