/*
 * Loads and saves the application settings through a settings store. LoadSettings starts from
 * DefaultSettings and reads each key with its own default, clamping or forcing a few values.
 * SaveSettings writes the keys back. Values travel either as text, with numbers formatted and
 * parsed by the text helpers, or as native 32-bit integers. Each key is read back in the kind it
 * is written. Subsections for auxiliary devices, the CT sensor, analog input, analog scaling and
 * the two exports are named by joining names with a backslash.
 */
#include "app/AppSettings.h"
#include "app/GraphSpan.h"
#include "link/PortOpener.h"

#include <algorithm>

namespace kestra::app {

namespace {

constexpr const char* kDataSubfolder = "Data";
constexpr int kRealDecimals = 2;  // "%.2lf": "TimeConst", "MaxFileSize"
constexpr int kScaleDecimals = 6; // "%lf": analog inputs and scaling

// Reads and writes one section with the store's two kinds.
struct Section {
    // Held by reference, so a Section must not outlive the store it was built on.
    ISettingsStore& store;
    std::string path;

    std::string Text(const char* key, const std::string& def) const { return store.GetText(path, key, def); }
    // Cuts the stored text to at most maxChars characters; shorter text is returned whole.
    std::string Text(const char* key, const std::string& def, std::size_t maxChars) const
    {
        return Text(key, def).substr(0, maxChars);
    }
    // Number and Real keep the value as text in the store, so their defaults are given as text too
    // and parsed the same way as stored text.
    int Number(const char* key, const char* def) const { return TextToInt(Text(key, def)); }
    double Real(const char* key, const char* def) const { return TextToDouble(Text(key, def)); }
    std::int32_t Int(const char* key, std::int32_t def) const { return store.GetInt(path, key, def); }

    void Put(const char* key, const std::string& v) const { store.SetText(path, key, v); }
    void PutNumber(const char* key, std::int64_t v) const { store.SetText(path, key, IntText(v)); }
    void PutReal(const char* key, int decimals, double v) const { store.SetText(path, key, RealText(decimals, v)); }
    void PutInt(const char* key, std::int32_t v) const { store.SetInt(path, key, v); }
};

// A section "Main" and key "CTSensor" give "Main\CTSensor".
std::string Sub(const std::string& section, const std::string& key) { return section + "\\" + key; }

// Device slots are numbered from 1, so AuxKey(2) gives "Devices\Aux2".
std::string AuxKey(std::size_t n) { return "Devices\\Aux" + std::to_string(n); }

// Only the IgnoreTimeDiscrepancies default differs between the two exports, so the caller passes
// it in.
void LoadExport(const Section& s, ExportSettings& e, std::int32_t ignoreDefault)
{
    e.fileTypes = s.Int("FileTypes", 20481);
    e.velocityTime = s.Int("VelocityTime", 1);
    e.interpolate = s.Int("Interpolate", 1);
    e.analogInputScaling = s.Int("AnalogInputScaling", 0);
    e.ignoreTimeDiscrepancies = s.Int("IgnoreTimeDiscrepancies", ignoreDefault);
    e.delimiter = s.Text("Delimiter", ";");
}

void SaveExport(const Section& s, const ExportSettings& e)
{
    s.PutInt("FileTypes", e.fileTypes);
    s.PutInt("VelocityTime", e.velocityTime);
    s.PutInt("Interpolate", e.interpolate);
    s.PutInt("AnalogInputScaling", e.analogInputScaling);
    s.PutInt("IgnoreTimeDiscrepancies", e.ignoreTimeDiscrepancies);
    s.Put("Delimiter", e.delimiter);
}

// Keys carry the channel number as a suffix, for example "Label1". Conversion, label and unit fall
// back to def. The numeric limits fall back to fixed texts: sensor 0 to 5, unit 0 to 65535, offset
// 0.
void LoadScaling(const Section& s, AnalogChannelScaling& c, const AnalogChannelScaling& def, int n)
{
    const std::string i = std::to_string(n);
    auto key = [&](const char* base) { return std::string(base) + i; };
    c.conversion = s.Text(key("Conversion").c_str(), def.conversion);
    c.label = s.Text(key("Label").c_str(), def.label);
    c.unit = s.Text(key("Unit").c_str(), def.unit);
    c.sensorMin = TextToDouble(s.Text(key("SensorMin").c_str(), "0.0"));
    c.sensorMax = TextToDouble(s.Text(key("SensorMax").c_str(), "5.0"));
    c.unitMin = TextToDouble(s.Text(key("UnitMin").c_str(), "0.0"));
    c.unitMax = TextToDouble(s.Text(key("UnitMax").c_str(), "65535.0"));
    c.offset = TextToDouble(s.Text(key("Offset").c_str(), "0.0"));
}

// Writes the same suffixed keys as LoadScaling, each number with six decimals.
void SaveScaling(const Section& s, const AnalogChannelScaling& c, int n)
{
    const std::string i = std::to_string(n);
    auto key = [&](const char* base) { return std::string(base) + i; };
    s.Put(key("Conversion").c_str(), c.conversion);
    s.Put(key("Label").c_str(), c.label);
    s.Put(key("Unit").c_str(), c.unit);
    s.PutReal(key("SensorMin").c_str(), kScaleDecimals, c.sensorMin);
    s.PutReal(key("SensorMax").c_str(), kScaleDecimals, c.sensorMax);
    s.PutReal(key("UnitMin").c_str(), kScaleDecimals, c.unitMin);
    s.PutReal(key("UnitMax").c_str(), kScaleDecimals, c.unitMax);
    s.PutReal(key("Offset").c_str(), kScaleDecimals, c.offset);
}

} // namespace

AppSettings::AppSettings()
{
    analogScaling[0].label = "Analog In1";
    analogScaling[1].label = "Analog In2";
    // The online export does not ignore time discrepancies by default, matching the 0 that
    // LoadSettings passes for it.
    onlineExport.ignoreTimeDiscrepancies = 0;
}

// A network link gives "address:port", for example "A:23". The port-number type gives the port
// alone. Any other type gives the serial port name.
std::string AppSettings::LinkName() const
{
    if (commType == kCommNetwork) return ipAddress + ":" + std::to_string(ipPort);
    if (commType == kCommPortNumber) return std::to_string(ipPort);
    return serialPort;
}

std::string FirstPortOrSimulated(const std::vector<std::string>& ports)
{
    return ports.empty() ? std::string(kSimulatedPortPrefix) : ports.front();
}

// Names starting with '/' are kept whole; any other name is cut to kMaxLinkNameChars.
std::string KeptSerialPortName(const std::string& name)
{
    // The 19-character limit is for port names like "COM12".
    if (!name.empty() && name[0] == '/') return name;
    return name.substr(0, kMaxLinkNameChars);
}

AppSettings DefaultSettings(const SettingsEnvironment& env)
{
    AppSettings s;
    // The subfolder name is appended directly to programFolder, with no separator added.
    s.dataFolder = env.programFolder + kDataSubfolder;
    s.asciiFolder = env.programFolder + kDataSubfolder;
    s.tabFont = s.graphFont = s.logFont = env.systemFont;
    // Without a port from the environment, the default serial port of AppSettings stays.
    if (!env.defaultSerialPort.empty()) s.serialPort = env.defaultSerialPort;
    return s;
}

AppSettings LoadSettings(ISettingsStore& store, const std::string& section, const SettingsEnvironment& env)
{
    // d supplies the defaults derived from the environment, such as the folders, serial port, IP
    // address and modem configuration, for keys not stored yet.
    const AppSettings d = DefaultSettings(env);
    AppSettings s = d;
    const Section m{store, section};

    s.commType = m.Number("CommType", "0");
    s.ipAddress = m.Text("IPAddress", d.ipAddress, kMaxLinkNameChars);
    s.ipPort = m.Number("IPPort", "23");
    s.serialPort = m.Text("SerialPort", d.serialPort);
    // The stored name is read whole first and trimmed by the same rule the rest of the program
    // uses for port names.
    s.serialPort = KeptSerialPortName(s.serialPort);
    s.baudRate = m.Number("BaudRate", "19200");
    s.connectTimeout = m.Number("ConnectTimeout", "5");
    s.commTimeout = m.Number("CommTimeout", "1");
    s.latencyTimer = m.Number("LatencyTimer", "8");
    s.rtsControl = m.Number("RtsControl", "0");
    s.highBaudRate = m.Number("HighBaudRate", "115200");
    s.breakOn = m.Number("Break", "1");
    s.baudSearch = m.Int("BaudSearch", 1);
    s.serialOutput = m.Int("SerialOutput", 0);
    s.wickmark = m.Int("Wickmark", 0);
    s.acousticModem = m.Int("AcousticModem", 0);
    s.sdMemoryCard = m.Int("SDMemoryCard", 0);
    // A stored span beyond the budget would take the graphs' memory at every start.
    s.timeSpan = std::clamp(m.Number("TimeSpan", "10"), 1, kMaxTimeSpanSeconds);
    s.timeConst = m.Real("TimeConst", "5.00");
    s.fileSplit = m.Int("FileSplit", 0);
    s.includeHeader = m.Int("IncludeHeader", 1);
    s.maxFileSize = m.Real("MaxFileSize", "1.38");
    s.diskFile = m.Text("DiskFile", "");
    // Recording always starts binary only, whatever was stored.
    s.binaryFormat = 1;
    s.asciiFormat = 0;
    s.autoName = m.Int("AutoName", 0);
    s.maxSize = m.Int("MaxSize", 0);
    s.maxLength = m.Number("MaxLength", "10000");
    s.maxSizeUnit = m.Int("MaxSizeUnit", 0);
    s.onMaxSize = m.Int("OnMaxSize", 0);
    s.append = m.Int("Append", 0);
    s.fileMark = m.Int("FileMark", 0);
    s.playbackFile = m.Text("PlaybackFile", "");
    s.playbackRate = m.Int("PlaybackRate", 0);
    s.playbackInterval = m.Int("PlaybackInterval", 0);
    // Always starts as 0 on load, though SaveSettings writes the current value.
    s.autoDownload = 0;
    s.startTime = m.Number("StartTime", "0");
    s.interval = m.Number("Interval", "30");
    s.redial = m.Number("Redial", "3");
    s.redialDelay = m.Number("RedialDelay", "10");
    s.number = m.Text("Number", "");
    s.modemConfig = m.Text("Config", d.modemConfig);
    s.modemTimeout = m.Number("ModemTimeout", "60");
    s.dataFolder = m.Text("DataFolder", d.dataFolder);
    s.asciiFolder = m.Text("AsciiFolder", d.asciiFolder);
    s.deployment = m.Text("Deployment", "");
    s.address = m.Int("Address", 0);
    s.historyTimeSpan = m.Number("HistoryTimeSpan", "7");
    // ParseFont is given the system font as the fallback for each of the three stored font texts.
    s.tabFont = ParseFont(m.Text("TabFont2", ""), env.systemFont);
    s.graphFont = ParseFont(m.Text("GraphFont2", ""), env.systemFont);
    s.logFont = ParseFont(m.Text("LogFont2", ""), env.systemFont);
    s.colorScheme = m.Number("ColorScheme", "2");
    // The scheme indexes the display's colour tables.
    if (s.colorScheme < 0 || s.colorScheme >= kColorSchemes) s.colorScheme = kDefaultColorScheme;

    // Devices are read from Aux1 upward and stop at the first slot with an empty Type. A device
    // stored after such a gap is never read. Every other field defaults to AuxDeviceSettings's own
    // value.
    for (std::size_t n = 1; n <= kMaxAuxDevices; ++n) {
        const Section a{store, Sub(section, AuxKey(n))};
        AuxDeviceSettings dev;
        dev.type = a.Text("Type", "");
        if (dev.type.empty()) break;
        dev.commPort = a.Text("CommPort", dev.commPort);
        dev.baudRate = a.Text("BaudRate", dev.baudRate);
        dev.timeout = a.Text("Timeout", dev.timeout);
        dev.latencyTimer = a.Text("LatencyTimer", dev.latencyTimer);
        dev.rtsControl = a.Text("RtsControl", dev.rtsControl);
        dev.dataBits = a.Text("DataBits", dev.dataBits);
        dev.parity = a.Text("Parity", dev.parity);
        dev.stopBits = a.Text("StopBits", dev.stopBits);
        dev.flowCtrl = a.Text("FlowCtrl", dev.flowCtrl);
        s.auxDevices.push_back(dev);
    }

    // The CT sensor keys are text and are read with fixed defaults, not from d.
    const Section ct{store, Sub(section, "CTSensor")};
    s.ctSensor.ctSensor = ct.Text("CTSensor", "0");
    s.ctSensor.averageInterval = ct.Text("AverageInterval", "10");
    s.ctSensor.commPort = ct.Text("CommPort", "COM1");
    s.ctSensor.baudRate = ct.Text("BaudRate", "9600");
    s.ctSensor.timeout = ct.Text("Timeout", "9600");

    const Section ai{store, Sub(section, "AnalogInput")};
    s.analogInput.scale1 = ai.Real("Scale1", "1.0");
    s.analogInput.offset1 = ai.Real("Offset1", "0.0");
    s.analogInput.scale2 = ai.Real("Scale2", "1.0");
    s.analogInput.offset2 = ai.Real("Offset2", "0.0");

    const Section sc{store, Sub(section, "AnalogScaling")};
    LoadScaling(sc, s.analogScaling[0], d.analogScaling[0], 1);
    LoadScaling(sc, s.analogScaling[1], d.analogScaling[1], 2);

    // The offline export defaults to ignoring time discrepancies (1), the online export not (0).
    LoadExport(Section{store, Sub(section, "OfflineExport")}, s.offlineExport, 1);
    LoadExport(Section{store, Sub(section, "OnlineExport")}, s.onlineExport, 0);
    return s;
}

void SaveSettings(ISettingsStore& store, const std::string& section, const AppSettings& s)
{
    const Section m{store, section};
    m.PutNumber("CommType", s.commType);
    m.Put("IPAddress", s.ipAddress);
    m.PutNumber("IPPort", s.ipPort);
    m.Put("SerialPort", s.serialPort);
    m.PutNumber("BaudRate", s.baudRate);
    m.PutNumber("ConnectTimeout", s.connectTimeout);
    m.PutNumber("CommTimeout", s.commTimeout);
    m.PutNumber("LatencyTimer", s.latencyTimer);
    m.PutNumber("RtsControl", s.rtsControl);
    m.PutNumber("HighBaudRate", s.highBaudRate);
    m.PutNumber("Break", s.breakOn);
    m.PutInt("BaudSearch", s.baudSearch);
    m.PutInt("SerialOutput", s.serialOutput);
    m.PutInt("Wickmark", s.wickmark);
    m.PutInt("AcousticModem", s.acousticModem);
    m.PutInt("SDMemoryCard", s.sdMemoryCard);
    m.PutNumber("TimeSpan", s.timeSpan);
    m.PutReal("TimeConst", kRealDecimals, s.timeConst);
    m.PutInt("FileSplit", s.fileSplit);
    m.PutInt("IncludeHeader", s.includeHeader);
    m.PutReal("MaxFileSize", kRealDecimals, s.maxFileSize);
    m.Put("DiskFile", s.diskFile);
    // These are written as stored, but LoadSettings always forces binary on and ASCII off.
    m.PutInt("BinaryFormat", s.binaryFormat);
    m.PutInt("AsciiFormat", s.asciiFormat);
    m.PutInt("AutoName", s.autoName);
    m.PutInt("MaxSize", s.maxSize);
    m.PutNumber("MaxLength", s.maxLength);
    m.PutInt("MaxSizeUnit", s.maxSizeUnit);
    m.PutInt("OnMaxSize", s.onMaxSize);
    m.PutInt("Append", s.append);
    m.PutInt("FileMark", s.fileMark);
    m.Put("PlaybackFile", s.playbackFile);
    m.PutInt("PlaybackRate", s.playbackRate);
    m.PutInt("PlaybackInterval", s.playbackInterval);
    m.PutInt("AutoDownload", s.autoDownload);
    m.PutNumber("StartTime", s.startTime);
    m.PutNumber("Interval", s.interval);
    m.PutNumber("Redial", s.redial);
    m.PutNumber("RedialDelay", s.redialDelay);
    m.Put("Number", s.number);
    m.Put("Config", s.modemConfig);
    m.PutNumber("ModemTimeout", s.modemTimeout);
    m.Put("DataFolder", s.dataFolder);
    m.Put("AsciiFolder", s.asciiFolder);
    m.Put("Deployment", s.deployment);
    m.PutInt("Address", s.address);
    m.PutNumber("HistoryTimeSpan", s.historyTimeSpan);
    m.Put("TabFont2", FormatFont(s.tabFont));
    m.Put("GraphFont2", FormatFont(s.graphFont));
    m.Put("LogFont2", FormatFont(s.logFont));
    m.PutNumber("ColorScheme", s.colorScheme);

    // At most kMaxAuxDevices are written, to slots Aux1 upward in list order, so the load loop
    // finds them without a gap.
    const std::size_t count = std::min(s.auxDevices.size(), kMaxAuxDevices);
    for (std::size_t n = 1; n <= count; ++n) {
        const AuxDeviceSettings& dev = s.auxDevices[n - 1];
        const Section a{store, Sub(section, AuxKey(n))};
        a.Put("Type", dev.type);
        a.Put("CommPort", dev.commPort);
        a.Put("BaudRate", dev.baudRate);
        a.Put("Timeout", dev.timeout);
        a.Put("LatencyTimer", dev.latencyTimer);
        a.Put("RtsControl", dev.rtsControl);
        a.Put("DataBits", dev.dataBits);
        a.Put("Parity", dev.parity);
        a.Put("StopBits", dev.stopBits);
        a.Put("FlowCtrl", dev.flowCtrl);
    }
    // Slots past the saved count are deleted so a later load cannot read devices left from an
    // earlier save. With two devices and a maximum of four, Aux3 and Aux4 are removed, their
    // SerialPort subsection first.
    for (std::size_t n = count + 1; n <= kMaxAuxDevices; ++n) {
        store.DeleteSection(Sub(section, AuxKey(n) + "\\SerialPort"));
        store.DeleteSection(Sub(section, AuxKey(n)));
    }

    const Section ct{store, Sub(section, "CTSensor")};
    ct.Put("CTSensor", s.ctSensor.ctSensor);
    ct.Put("AverageInterval", s.ctSensor.averageInterval);
    ct.Put("CommPort", s.ctSensor.commPort);
    ct.Put("BaudRate", s.ctSensor.baudRate);
    ct.Put("Timeout", s.ctSensor.timeout);

    const Section ai{store, Sub(section, "AnalogInput")};
    ai.PutReal("Scale1", kScaleDecimals, s.analogInput.scale1);
    ai.PutReal("Offset1", kScaleDecimals, s.analogInput.offset1);
    ai.PutReal("Scale2", kScaleDecimals, s.analogInput.scale2);
    ai.PutReal("Offset2", kScaleDecimals, s.analogInput.offset2);

    const Section sc{store, Sub(section, "AnalogScaling")};
    SaveScaling(sc, s.analogScaling[0], 1);
    SaveScaling(sc, s.analogScaling[1], 2);

    SaveExport(Section{store, Sub(section, "OfflineExport")}, s.offlineExport);
    SaveExport(Section{store, Sub(section, "OnlineExport")}, s.onlineExport);
}

// Writes only these two keys in the main section and leaves every other setting as stored. Address
// is written as an integer, the kind LoadSettings reads it in.
void SaveDeploymentName(ISettingsStore& store, const std::string& section, const std::string& name,
                        std::int32_t address)
{
    store.SetText(section, "Deployment", name);
    store.SetInt(section, "Address", address);
}

} // namespace kestra::app
