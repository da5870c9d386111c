/*
 * Tests settings persistence through CMemorySettingsStore. The cases cover defaults from an empty
 * store, the kind (text or integer) and text format of each written key, and round trips of
 * changed values. Other cases cover decimal-point handling under a decimal-comma locale, values
 * fixed or clamped on load, and tolerance of malformed input. The rest cover auxiliary device
 * sections, window placement strings, and the section and log names per running instance.
 */
#include "app/AppSettings.h"
#include "app/GraphSpan.h"
#include "app/InstanceRules.h"
#include "app/SettingsText.h"

#include <clocale>
#include <stdexcept>
#include <locale>

#include <gtest/gtest.h>

namespace kestra::app {
namespace {

// A fixed program folder and system font, so the defaults derived from them are predictable.
SettingsEnvironment Env()
{
    SettingsEnvironment env;
    env.programFolder = "/opt/kestra/";
    env.systemFont.height = -12;
    env.systemFont.weight = 400;
    env.systemFont.faceName = "Sans";
    return env;
}

TEST(AppSettings, EmptyStoreLoadsEveryDefault)
{
    CMemorySettingsStore store;
    const AppSettings s = LoadSettings(store, "Settings", Env());
    // The empty store must give exactly DefaultSettings; the checks below pin the individual
    // defaults.
    EXPECT_EQ(s, DefaultSettings(Env()));
    EXPECT_EQ(s.commType, 0);
    EXPECT_EQ(s.ipAddress, "127.0.0.1");
    EXPECT_EQ(s.ipPort, 23);
    EXPECT_EQ(s.serialPort, "COM1");
    EXPECT_EQ(s.baudRate, 19200);
    EXPECT_EQ(s.connectTimeout, 5);
    EXPECT_EQ(s.commTimeout, 1);
    EXPECT_EQ(s.latencyTimer, 8);
    EXPECT_EQ(s.highBaudRate, 115200);
    EXPECT_EQ(s.breakOn, 1);
    EXPECT_EQ(s.baudSearch, 1);
    EXPECT_EQ(s.timeSpan, 10);
    EXPECT_DOUBLE_EQ(s.timeConst, 5.0);
    EXPECT_EQ(s.includeHeader, 1);
    EXPECT_DOUBLE_EQ(s.maxFileSize, 1.38);
    EXPECT_EQ(s.maxLength, 10000);
    EXPECT_EQ(s.interval, 30);
    EXPECT_EQ(s.redial, 3);
    EXPECT_EQ(s.redialDelay, 10);
    EXPECT_EQ(s.modemConfig, "ATM0&D2");
    EXPECT_EQ(s.modemTimeout, 60);
    // Both folders are the program folder with "Data" appended.
    EXPECT_EQ(s.dataFolder, "/opt/kestra/Data");
    EXPECT_EQ(s.asciiFolder, "/opt/kestra/Data");
    EXPECT_EQ(s.historyTimeSpan, 7);
    EXPECT_EQ(s.colorScheme, 2);
    EXPECT_EQ(s.tabFont, Env().systemFont);
    EXPECT_TRUE(s.auxDevices.empty());
    EXPECT_EQ(s.ctSensor.timeout, "9600");
    EXPECT_EQ(s.analogScaling[1].label, "Analog In2");
    EXPECT_EQ(s.analogScaling[0].unit, "counts");
    EXPECT_DOUBLE_EQ(s.analogScaling[0].unitMax, 65535.0);
    EXPECT_EQ(s.offlineExport.fileTypes, 20481);
    EXPECT_EQ(s.offlineExport.ignoreTimeDiscrepancies, 1);
    EXPECT_EQ(s.onlineExport.ignoreTimeDiscrepancies, 0);
    EXPECT_EQ(s.offlineExport.delimiter, ";");
}

TEST(AppSettings, SaveWritesEachKeyWithItsKindAndFormat)
{
    CMemorySettingsStore store;
    SaveSettings(store, "Settings1", DefaultSettings(Env()));
    struct Case {
        const char* section;
        const char* key;
        // Value holds either text or an integer, and equality checks the kind too: BaudRate is
        // stored as the text "19200" but BaudSearch as the integer 1.
        CMemorySettingsStore::Value value;
    };
    // TimeConst is written with two decimals, the analog values with six, and a font as 13 numbers
    // followed by the face name.
    const Case cases[] = {
        {"Settings1", "CommType", std::string("0")},
        {"Settings1", "BaudRate", std::string("19200")},
        {"Settings1", "BaudSearch", 1},
        {"Settings1", "SerialOutput", 0},
        {"Settings1", "TimeConst", std::string("5.00")},
        {"Settings1", "MaxFileSize", std::string("1.38")},
        {"Settings1", "BinaryFormat", 1},
        {"Settings1", "AutoDownload", 0},
        {"Settings1", "Config", std::string("ATM0&D2")},
        {"Settings1", "ColorScheme", std::string("2")},
        {"Settings1", "TabFont2", std::string("-12 0 0 0 400 0 0 0 0 0 0 0 0 Sans")},
        {"Settings1\\AnalogInput", "Scale1", std::string("1.000000")},
        {"Settings1\\AnalogScaling", "UnitMax2", std::string("65535.000000")},
        {"Settings1\\OnlineExport", "IgnoreTimeDiscrepancies", 0},
        {"Settings1\\CTSensor", "AverageInterval", std::string("10")},
    };
    for (const Case& c : cases) {
        // Find gives null for a key that was never written.
        const auto* v = store.Find(c.section, c.key);
        ASSERT_NE(v, nullptr) << c.section << " " << c.key;
        EXPECT_EQ(*v, c.value) << c.section << " " << c.key;
    }
}

TEST(AppSettings, RoundTripKeepsChangedValues)
{
    CMemorySettingsStore store;
    AppSettings s = DefaultSettings(Env());
    s.serialPort = "/dev/ttyUSB0";
    s.baudRate = 115200;
    s.timeConst = 0.25;
    s.deployment = "ABC";
    s.colorScheme = 3;
    s.graphFont.faceName = "Mono Bold";
    s.auxDevices.resize(2);
    s.auxDevices[0].type = "CT";
    s.auxDevices[1].type = "GPS";
    s.analogScaling[0].unitMax = 12.5;
    s.offlineExport.delimiter = ",";
    SaveSettings(store, "Settings", s);
    // Everything changed above must come back, including the two auxiliary devices and the nested
    // font and scaling fields.
    EXPECT_EQ(LoadSettings(store, "Settings", Env()), s);
}

// A process locale with a decimal comma, as the desktop program takes the
// user's; the C locale and the classic C++ locale come back afterwards.
class DecimalCommaLocale
{
public:
    // Only a candidate whose C runtime decimal point is a comma makes the object active; if none
    // is, the C locale "C" is restored.
    DecimalCommaLocale()
    {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                // A locale may exist and still use a point, so the decimal point itself is
                // checked.
                active_ = std::string(std::localeconv()->decimal_point) == ",";
                if (active_) {
                    // MinGW's C++ library knows only the classic C++ locale;
                    // the C runtime's decimal comma is still in force there.
                    try {
                        // A runtime_error from building the named C++ locale is swallowed, so the
                        // test still runs with only the C runtime locale switched.
                        std::locale::global(std::locale(name));
                    } catch (const std::runtime_error&) {
                    }
                    return;
                }
            }
        }
        std::setlocale(LC_ALL, "C");
    }
    // Both the C and the C++ global locale are reset, so later tests in the same process run under
    // the classic locale.
    ~DecimalCommaLocale()
    {
        std::setlocale(LC_ALL, "C");
        std::locale::global(std::locale::classic());
    }
    bool Active() const { return active_; }

private:
    bool active_ = false;
};

TEST(AppSettings, NumbersAreWrittenAndReadWithADecimalPointUnderADecimalCommaLocale)
{
    const DecimalCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale installed (scripts/setup generates de_DE.UTF-8)";

    CMemorySettingsStore store;
    AppSettings s = DefaultSettings(Env());
    s.timeConst = 5.0;
    s.maxFileSize = 1.38;
    s.analogScaling[0].unitMax = 655.35;
    s.analogInput.scale2 = 0.5;
    SaveSettings(store, "Settings", s);
    // Each number is written with a point even though the process locale uses a comma.
    EXPECT_EQ(store.GetText("Settings", "TimeConst", ""), "5.00");
    EXPECT_EQ(store.GetText("Settings", "MaxFileSize", ""), "1.38");
    EXPECT_EQ(store.GetText("Settings\\AnalogScaling", "UnitMax1", ""), "655.350000");
    EXPECT_EQ(store.GetText("Settings\\AnalogInput", "Scale2", ""), "0.500000");
    EXPECT_EQ(LoadSettings(store, "Settings", Env()), s);

    // What another program or an earlier build wrote reads back the same way.
    struct Case {
        const char* text;
        double value;
    };
    // These cases pin TextToDouble. Comma and point both separate decimals. A leading space or
    // plus sign and an exponent are accepted. Text that is not a number, empty text, a doubled
    // sign and "inf" read as 0, and "12,5.0" reads as 12.
    for (const Case c : {Case{"1.38", 1.38}, Case{" 2.5", 2.5}, Case{"+7.25", 7.25}, Case{"-0.75", -0.75},
                         Case{"5,00", 5.0}, Case{"1,38", 1.38}, Case{"1e3", 1000.0}, Case{"abc", 0.0},
                         Case{"", 0.0}, Case{"+-1", 0.0}, Case{"inf", 0.0}, Case{"12,5.0", 12.0}}) {
        EXPECT_DOUBLE_EQ(TextToDouble(c.text), c.value) << c.text;
    }
    // RealText takes the number of decimals first and rounds: 1.386 to two decimals gives "1.39".
    EXPECT_EQ(RealText(2, 1.386), "1.39");
    EXPECT_EQ(RealText(6, -3.0), "-3.000000");
}

TEST(AppSettings, WrittenOnlyValuesLoadFixed)
{
    CMemorySettingsStore store;
    // Whatever is stored, binaryFormat loads as 1 and asciiFormat and autoDownload load as 0.
    store.SetInt("Settings", "BinaryFormat", 0);
    store.SetInt("Settings", "AsciiFormat", 1);
    store.SetInt("Settings", "AutoDownload", 1);
    const AppSettings s = LoadSettings(store, "Settings", Env());
    EXPECT_EQ(s.binaryFormat, 1);
    EXPECT_EQ(s.asciiFormat, 0);
    EXPECT_EQ(s.autoDownload, 0);
}

// One huge stored span would make the graphs allocate it at every start.
TEST(AppSettings, StoredTimeSpanIsClampedToTheGraphsBudget)
{
    // Spans above 1800 s are cut to 1800, and zero or negative spans become 1.
    const std::pair<const char*, int> cases[] = {
        {"2000000000", kMaxTimeSpanSeconds}, {"1801", kMaxTimeSpanSeconds}, {"1800", 1800},
        {"120", 120}, {"0", 1}, {"-5", 1},
    };
    for (const auto& [stored, expected] : cases) {
        CMemorySettingsStore store;
        store.SetText("Settings", "TimeSpan", stored);
        EXPECT_EQ(LoadSettings(store, "Settings", Env()).timeSpan, expected) << stored;
    }
    EXPECT_EQ(kMaxTimeSpanSeconds, 1800);
}

TEST(AppSettings, MalformedAndOutOfRangeValuesLoadWithoutStopping)
{
    CMemorySettingsStore store;
    store.SetText("Settings", "BaudRate", "fast");        // not a number: 0
    store.SetText("Settings", "CommTimeout", "3s");       // leading number
    store.SetText("Settings", "TimeConst", "x");          // 0
    store.SetText("Settings", "HighBaudRate", "99999999999999"); // saturates
    store.SetInt("Settings", "TimeSpan", 99);             // wrong kind: default
    store.SetText("Settings", "BaudSearch", "0");         // wrong kind: default
    // A port name is kept to its first 19 characters, as is the address below:
    // "2001:0db8:85a3:0000" is 19 characters.
    store.SetText("Settings", "SerialPort", "COM1234567890123456789");
    store.SetText("Settings", "IPAddress", "2001:0db8:85a3:0000:0000:8a2e");
    store.SetText("Settings", "ColorScheme", "7");        // beyond the four schemes
    store.SetText("Settings", "TabFont2", "-12 0 0 0 400 Courier"); // fewer than 13 numbers
    // The face name is kept to 31 characters, so "A Very Long Face Name For A Fon" remains.
    store.SetText("Settings", "GraphFont2", "-13 0 0 0 700 1 0 0 0 0 0 0 0 A Very Long Face Name For A Font X");
    store.SetText("Settings", "LogFont2", "-13 0 0 0 700 1 0 0 0 0 0 0 0");
    const AppSettings s = LoadSettings(store, "Settings", Env());
    EXPECT_EQ(s.baudRate, 0);
    EXPECT_EQ(s.commTimeout, 3);
    EXPECT_DOUBLE_EQ(s.timeConst, 0.0);
    // The stored number is beyond int, so it saturates at 2147483647.
    EXPECT_EQ(s.highBaudRate, 2147483647);
    EXPECT_EQ(s.timeSpan, 10);
    EXPECT_EQ(s.baudSearch, 1);
    EXPECT_EQ(s.serialPort, "COM1234567890123456"); // 19 characters kept
    EXPECT_EQ(s.ipAddress, "2001:0db8:85a3:0000");
    EXPECT_EQ(s.colorScheme, kDefaultColorScheme);
    // With fewer than 13 numbers the whole font falls back to the system font.
    EXPECT_EQ(s.tabFont, Env().systemFont);
    EXPECT_EQ(s.graphFont.weight, 700);
    EXPECT_EQ(s.graphFont.italic, 1);
    EXPECT_EQ(s.graphFont.faceName, "A Very Long Face Name For A Fon");
    EXPECT_EQ(s.logFont.faceName, "Sans"); // no face name: the default's
    EXPECT_EQ(s.logFont.height, -13);
}

TEST(AppSettings, AuxiliaryDevicesStopAtTheFirstEmptyTypeAndStaleOnesAreRemoved)
{
    CMemorySettingsStore store;
    store.SetText("Settings\\Devices\\Aux1", "Type", "CT");
    store.SetText("Settings\\Devices\\Aux2", "Type", "GPS");
    store.SetText("Settings\\Devices\\Aux2", "BaudRate", "4800");
    store.SetText("Settings\\Devices\\Aux4", "Type", "lost");
    // Aux1 and Aux2 are read; Aux3 has no type, so reading stops there and Aux4 is ignored.
    AppSettings s = LoadSettings(store, "Settings", Env());
    ASSERT_EQ(s.auxDevices.size(), 2u);
    EXPECT_EQ(s.auxDevices[1].baudRate, "4800");
    // Aux1 stores no port, so the default port "COM2" is loaded for it.
    EXPECT_EQ(s.auxDevices[0].commPort, "COM2");

    // A key in a subsection of Aux2, to show that saving removes stale device sections with
    // everything below them.
    store.SetText("Settings\\Devices\\Aux2\\SerialPort", "x", "y");
    s.auxDevices.resize(1);
    // Saving a single device must remove the Aux2 section with its subsection, and the orphaned
    // Aux4 section.
    SaveSettings(store, "Settings", s);
    EXPECT_TRUE(store.Has("Settings\\Devices\\Aux1", "Type"));
    EXPECT_FALSE(store.Has("Settings\\Devices\\Aux2", "Type"));
    EXPECT_FALSE(store.Has("Settings\\Devices\\Aux2\\SerialPort", "x"));
    EXPECT_FALSE(store.Has("Settings\\Devices\\Aux4", "Type"));
}

TEST(AppSettings, DevicePathsAreKeptWhole)
{
    CMemorySettingsStore store;
    // Unlike the COM-style name above, which is cut to 19 characters, this device path is kept at
    // its full length.
    store.SetText("Settings", "SerialPort", "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
    EXPECT_EQ(LoadSettings(store, "Settings", Env()).serialPort, "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0");
}

TEST(AppSettings, FirstStartPortIsOneThatExists)
{
    // With no ports the simulated link "sim:" is chosen; otherwise the first listed port.
    EXPECT_EQ(FirstPortOrSimulated({}), "sim:");
    EXPECT_EQ(FirstPortOrSimulated({"/dev/ttyUSB0", "/dev/ttyS0"}), "/dev/ttyUSB0");
    SettingsEnvironment env = Env();
    env.defaultSerialPort = FirstPortOrSimulated({});
    CMemorySettingsStore store;
    // The environment's default port applies only while the store holds no SerialPort.
    EXPECT_EQ(LoadSettings(store, "Settings", env).serialPort, "sim:");
    // A stored port is the user's choice and stays.
    store.SetText("Settings", "SerialPort", "/dev/ttyACM3");
    EXPECT_EQ(LoadSettings(store, "Settings", env).serialPort, "/dev/ttyACM3");
}

TEST(AppSettings, LinkNameByKind)
{
    AppSettings s;
    s.serialPort = "/dev/ttyS0";
    s.ipAddress = "10.0.0.5";
    s.ipPort = 4001;
    // The link name follows commType: the serial port for type 0, address and port for a network
    // link, and the port number alone for the port-number type.
    EXPECT_EQ(s.LinkName(), "/dev/ttyS0");
    s.commType = kCommNetwork;
    EXPECT_EQ(s.LinkName(), "10.0.0.5:4001");
    s.commType = kCommPortNumber;
    EXPECT_EQ(s.LinkName(), "4001");
}

TEST(WindowPosition, TwelveNumbersOrTheCurrentPlacement)
{
    WindowPosition current;
    current.left = 5;
    current.splitterIdeal = 300;
    // Anything other than twelve numbers returns the current placement unchanged. Twelve numbers
    // are parsed field by field, and FormatWindowPosition writes them back as the same string.
    EXPECT_EQ(ParseWindowPosition("1 0 -1 -1 -1 -1 10 20 810 620", current), current);
    EXPECT_EQ(ParseWindowPosition("1 0 -1 -1 -1 -1 10 20 810 620 200", current), current); // 11 numbers
    EXPECT_EQ(ParseWindowPosition("", current), current);
    const WindowPosition p = ParseWindowPosition("3 2 -1 -1 -1 -1 10 20 810 620 200 50", current);
    EXPECT_EQ(p.showCommand, 3);
    EXPECT_EQ(p.right, 810);
    EXPECT_EQ(p.splitterIdeal, 200);
    EXPECT_EQ(p.splitterMinimum, 50);
    EXPECT_EQ(FormatWindowPosition(p), "3 2 -1 -1 -1 -1 10 20 810 620 200 50");
}

TEST(WindowPosition, StoredSplitterHeight240Becomes260)
{
    const WindowPosition current;
    // Only the stored splitter height 240 is turned into 260; 241 is kept.
    EXPECT_EQ(ParseWindowPosition("1 0 0 0 0 0 0 0 100 100 240 30", current).splitterIdeal, 260);
    EXPECT_EQ(ParseWindowPosition("1 0 0 0 0 0 0 0 100 100 241 30", current).splitterIdeal, 241);
}

TEST(InstanceRules, SectionAndCommLogByInstance)
{
    // Instance 0 or below uses the plain name; instance n appends n. The comm log is "Comm.Log"
    // for instance 0 and "CommNN.log" with two digits for the rest.
    EXPECT_EQ(SettingsSectionName(-1), "Settings");
    EXPECT_EQ(SettingsSectionName(0), "Settings");
    EXPECT_EQ(SettingsSectionName(1), "Settings1");
    EXPECT_EQ(SettingsSectionName(12), "Settings12");
    EXPECT_EQ(CommLogFileName(0), "Comm.Log");
    EXPECT_EQ(CommLogFileName(1), "Comm01.log");
    EXPECT_EQ(CommLogFileName(12), "Comm12.log");
    // The store path is a fixed registry-style prefix followed by the section name.
    EXPECT_EQ(SettingsStorePath("Settings1"), "Software\\Halvik\\Kestra\\Settings1");
}

TEST(InstanceRules, CountersGiveSeparateSectionsWhileCopiesRun)
{
    CInstanceCounter counter;
    // The counter hands out 0 then 1 while both copies run; after both releases the next Acquire
    // gives 0 again.
    const int first = counter.Acquire();
    const int second = counter.Acquire();
    EXPECT_EQ(SettingsSectionName(first), "Settings");
    EXPECT_EQ(SettingsSectionName(second), "Settings1");
    counter.Release();
    counter.Release();
    EXPECT_EQ(SettingsSectionName(counter.Acquire()), "Settings");
}

} // namespace
} // namespace kestra::app
