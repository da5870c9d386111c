// A file whose name has non-ASCII characters (given as UTF-8, as the command
// line and the settings give them) is written and read back under that very
// name; on Windows that needs the programs' UTF-8 code page.
#include "conversion/InputReader.h"
#include "conversion/OutputFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestra {
namespace {

namespace fs = std::filesystem;

TEST(NonAsciiPath, FileIsWrittenAndReadUnderItsOwnName)
{
    const std::string name = "Fj\xc3\xb8rd-\xe6\xb8\xac\xe9\x87\x8f-caf\xc3\xa9.txt"; // Fjørd-測量-café.txt
    const fs::path dir = fs::temp_directory_path() / "kestra-nonascii-test";
    fs::remove_all(dir);
    ASSERT_TRUE(fs::create_directories(dir));
    const std::string path = dir.string() + "/" + name;

    COutputFile out;
    ASSERT_TRUE(out.Open(path));
    out.Text().Append("1,2,3\r\n");
    out.Commit();
    ASSERT_TRUE(out.Close());

    // The folder holds exactly that name, not a re-encoded one.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto u8 = entry.path().filename().u8string();
        names.emplace_back(u8.begin(), u8.end());
    }
    EXPECT_EQ(names, std::vector<std::string>{name});

    CInputReader in;
    ASSERT_EQ(in.Open(path), InputOpenStatus::Ok);
    EXPECT_EQ(in.Size(), 7u);
    std::uint8_t bytes[7] = {};
    EXPECT_EQ(in.ReadAt(0, MutableByteSpan(bytes, sizeof bytes)), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 7), "1,2,3\r\n");
    in.Close();
    fs::remove_all(dir);
}

} // namespace
} // namespace kestra
