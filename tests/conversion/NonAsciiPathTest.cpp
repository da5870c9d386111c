// A file whose name has non-ASCII characters (given as UTF-8, as the command
// line and the settings give them) is written and read back under that very
// name. On Windows a path made from a narrow string would read it in the C
// runtime's code page and reach another name.
#include "conversion/InputReader.h"
#include "conversion/OutputFile.h"
#include "conversion/ZorvFile.h"
#include "files/Utf8Path.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kestra {
namespace {

namespace fs = std::filesystem;

const std::string kName = "Fj\xc3\xb8rd-\xe6\xb8\xac\xe9\x87\x8f-caf\xc3\xa9.txt"; // Fjørd-測量-café.txt

class NonAsciiPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / "kestra-nonascii-test";
        fs::remove_all(dir_);
        ASSERT_TRUE(fs::create_directories(dir_));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The folder's own UTF-8 text, as the program passes names around.
    std::string Folder() const { return Utf8FromPath(dir_); }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(Utf8FromPath(entry.path().filename()));
        return names;
    }

    fs::path dir_;
};

TEST_F(NonAsciiPath, FileIsWrittenAndReadUnderItsOwnName)
{
    const std::string path = Folder() + "/" + kName;

    COutputFile out;
    ASSERT_TRUE(out.Open(path));
    out.Text().Append("1,2,3\r\n");
    out.Commit();
    ASSERT_TRUE(out.Close());

    // The folder holds exactly that name, not a re-encoded one.
    EXPECT_EQ(Names(), std::vector<std::string>{kName});

    CInputReader in;
    ASSERT_EQ(in.Open(path), InputOpenStatus::Ok);
    EXPECT_EQ(in.Size(), 7u);
    std::uint8_t bytes[7] = {};
    EXPECT_EQ(in.ReadAt(0, MutableByteSpan(bytes, sizeof bytes)), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), 7), "1,2,3\r\n");
    in.Close();
}

TEST_F(NonAsciiPath, NamesOfEveryScriptKeepTheirCharacters)
{
    const char* names[] = {
        "plain.txt",
        "caf\xc3\xa9 \xc3\x85lesund.txt",              // café Ålesund: Latin-1 letters
        "\xe6\xb8\xac\xe9\x87\x8f.dat",                // 測量: outside any single-byte code page
        "\xd0\xb7\xd0\xbe\xd0\xbd\xd0\xb4.kst",        // зонд
        "wave-\xf0\x9f\x8c\x8a.txt",                   // 🌊: a surrogate pair in UTF-16
    };
    for (const std::string name : names) {
        const fs::path path = PathFromUtf8(Folder() + "/" + name);
        EXPECT_EQ(Utf8FromPath(path.filename()), name);

        std::FILE* f = OpenFileUtf8(Folder() + "/" + name, "wb");
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(std::fwrite("x", 1, 1, f), 1u) << name;
        std::fclose(f);
        EXPECT_EQ(Names(), std::vector<std::string>{name});
        std::error_code ec;
        EXPECT_EQ(fs::file_size(path, ec), 1u) << name;

        f = OpenFileUtf8(Folder() + "/" + name, "rb");
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(std::fgetc(f), 'x') << name;
        std::fclose(f);
        fs::remove(path);
    }
}

TEST_F(NonAsciiPath, MissingFileIsNotFoundUnderAnyName)
{
    CInputReader in;
    EXPECT_EQ(in.Open(Folder() + "/" + kName), InputOpenStatus::NotFound);
    EXPECT_EQ(OpenFileUtf8(Folder() + "/" + kName, "rb"), nullptr);
    EXPECT_TRUE(Names().empty());
}

TEST_F(NonAsciiPath, RepairedCopyIsNamedAfterTheDamagedFile)
{
    const std::string damaged = Folder() + "/M\xc3\xa5linger.kst"; // Målinger.kst
    const fs::path repaired = PathFromUtf8(RepairedCopyPath(damaged));
    EXPECT_EQ(Utf8FromPath(repaired.filename()), "M\xc3\xa5linger_rep.kst");
    EXPECT_EQ(repaired.parent_path(), dir_);
}

} // namespace
} // namespace kestra
