/*
 * Tests the settings-file layer. ParseSettingsFile turns text with bracketed section headers,
 * quoted names and quoted or dword values into a flat map keyed "Section/Name", and drops lines it
 * cannot read. FormatSettingsFile writes such a map back, and parsing that text gives the same map
 * again. UserSettingsFilePath finds the file from XDG_CONFIG_HOME or HOME. LoadSettingsFile copies
 * a file into a CMemorySettingsStore, which LoadSettings and MakeAnalogInputs then turn into
 * channel conversions.
 */
#include "app/AnalogInputs.h"
#include "app/AppSettings.h"
#include "app/SettingsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kestra::app {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The text is copied now because a pointer from getenv can be invalidated by the setenv or
        // unsetenv just below.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    // Restores the variable as it was: the old text if there was one, otherwise unset, so a
    // variable that was absent stays absent.
    ~ScopedEnv()
    {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Only the caller's pointer is kept, so the name must outlive the object; the string literals
    // used here do.
    const char* name_;
    std::optional<std::string> old_;
};

// Lines before any header get bare names ("Top"). Dword values are hex into int32, so 0000002a is
// 42 and FFFFFFFE is -2. Unclosed quotes, nine hex digits, non-hex, empty dword, a slash in a
// name, text after the value and garbage lines are all dropped. A header with surrounding spaces
// and CRLF endings still opens "Settings/Sub".
TEST(SettingsFile, ParsesGoodLinesAndSkipsDamagedOnes)
{
    const SettingsFileMap map = ParseSettingsFile("; a comment\n"
                                                  "\"Top\"=\"level\"\n"
                                                  "[Settings]\n"
                                                  "\"Good\"=\"yes\"\n"
                                                  "\"Unclosed=\"no\n"
                                                  "\"Number\"=dword:0000002a\n"
                                                  "\"Negative\"=dword:FFFFFFFE\n"
                                                  "\"TooLong\"=dword:123456789\n"
                                                  "\"NotHex\"=dword:zz\n"
                                                  "\"Empty\"=dword:\n"
                                                  "\"a/b\"=\"slash in a key\"\n"
                                                  "garbage line\n"
                                                  "\"Trailing\"=\"x\" extra\n"
                                                  "  [Settings/Sub]  \r\n"
                                                  "\"Key\"=\"v\"\r\n"
                                                  "\"Escaped\"=\"q\\\"b\\\\r\\r\"");
    const SettingsFileMap expected = {
        {"Top", std::string("level")},          {"Settings/Good", std::string("yes")},
        {"Settings/Number", std::int32_t{42}},   {"Settings/Negative", std::int32_t{-2}},
        {"Settings/Sub/Key", std::string("v")}, {"Settings/Sub/Escaped", std::string("q\"b\\r\r")},
    };
    EXPECT_EQ(map, expected);
}

TEST(SettingsFile, FormatReadsBackExactly)
{
    // The int32 minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // in an int.
    const SettingsFileMap map = {
        {"Settings/CommPort", std::string("/dev/ttyUSB0")},
        {"Settings/Text", std::string("quote \" backslash \\ tab\t cr\r lf\n end")},
        {"Settings/Min", std::int32_t{-2147483647 - 1}},
        {"Settings/AnalogScaling/Label1", std::string("Turbidity")},
        {"Settings1/BaudRate", std::string("9600")},
        {"Settings1/BaudSearch", std::int32_t{1}},
    };
    const std::string text = FormatSettingsFile(map);
    // The formatter groups keys by everything before the last slash:
    // "Settings/AnalogScaling/Label1" goes under that header as "Label1", and integers are written
    // as eight hex digits.
    EXPECT_NE(text.find("[Settings/AnalogScaling]\n\"Label1\"=\"Turbidity\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"BaudSearch\"=dword:00000001\n"), std::string::npos) << text;
    EXPECT_EQ(ParseSettingsFile(text), map);
}

TEST(SettingsFile, TheUsersFileLivesInTheConfigurationFolder)
{
    {
        // XDG_CONFIG_HOME takes priority, and the file sits in Halvik/Kestra.settings below it.
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(UserSettingsFilePath(), fs::path("/cfg/Halvik/Kestra.settings"));
    }
    {
        // Without XDG_CONFIG_HOME the folder is HOME/.config.
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", "/home/ann");
        EXPECT_EQ(UserSettingsFilePath(), fs::path("/home/ann/.config/Halvik/Kestra.settings"));
    }
    {
        // A relative configuration folder counts from the current one, as the
        // desktop program's settings library takes it.
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative");
        EXPECT_EQ(UserSettingsFilePath(), fs::current_path() / "relative/Halvik/Kestra.settings");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", nullptr);
        // With neither variable set the result is an empty path, which callers have to treat as
        // having no file.
        EXPECT_TRUE(UserSettingsFilePath().empty());
    }
}

TEST(SettingsFile, StoredScalingReachesTheAnalogInputs)
{
    // The process id in the folder name keeps parallel test runs from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("kestra-settings-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "Kestra.settings";
    std::ofstream(file) << "[Settings/AnalogScaling]\n"
                           "\"Conversion1\"=\"0\"\n"
                           "\"UnitMax1\"=\"655.35\"\n"
                           "\"Offset1\"=\"2.5\"\n"
                           "\"Conversion2\"=\"1\"\n"
                           "[Settings]\n"
                           "\"BaudSearch\"=dword:00000000\n";
    CMemorySettingsStore store;
    std::string error;
    ASSERT_TRUE(LoadSettingsFile(file, store, error)) << error;
    // The stored dword 0 wins over the default 1.
    EXPECT_EQ(store.GetInt("Settings", "BaudSearch", 1), 0);
    const auto inputs = MakeAnalogInputs(LoadSettings(store, "Settings", {}));
    // 1000 counts reading 1000/100 + 2.5 = 12.5 means UnitMax1 of 655.35 gives 0.01 per count and
    // Offset1 adds 2.5, since Conversion1 "0" adds no conversion.
    EXPECT_DOUBLE_EQ(inputs[0].Convert(1000, 20, 35), 1000 / 100.0 + 2.5);
    // Conversion2 "1" selects the oxygen conversion.
    EXPECT_EQ(inputs[1].conversion, CAnalogInput::kConversionOxygen);

    // A missing file is no error and changes nothing; one that cannot be read is.
    CMemorySettingsStore empty;
    EXPECT_TRUE(LoadSettingsFile(dir / "absent.settings", empty, error));
    EXPECT_EQ(empty.Size(), 0u);
    // The folder itself passed as the file exists but cannot be read as one, so this fails with a
    // message.
    EXPECT_FALSE(LoadSettingsFile(dir, empty, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    fs::remove_all(dir);
}

TEST(SettingsFile, ConversionTextsOtherThanOneMeanNoConversion)
{
    // Only the exact text "1" selects a conversion; "01", "2", empty text and "yes" all mean none.
    for (const char* text : {"0", "", "2", "01", "yes"}) {
        AnalogChannelScaling s;
        s.conversion = text;
        EXPECT_EQ(MakeAnalogInput(s).conversion, CAnalogInput::kConversionNone) << text;
    }
}

} // namespace
} // namespace kestra::app
