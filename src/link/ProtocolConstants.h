#pragma once
// The instrument's command protocol as both ends of the line speak it: the
// program's link and the simulated instrument share these values, never the
// logic around them.

#include "formats/ByteOrder.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestra::protocol {

// Acknowledge and refusal: each sent twice.
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;

// The software break: six '@' to get the UART's attention, a pause, then the
// instrument's fixed break code. The code is ours to choose; it avoids the
// record sync byte and printable command letters so that it does not occur
// in command traffic.
inline constexpr std::uint8_t kSoftBreakFiller = 0x40;
inline constexpr int kSoftBreakFillerCount = 6;
inline constexpr std::array<std::uint8_t, 6> kSoftBreakCode{0x1B, 0x4B, 0x8E, 0x21, 0xD7, 0x03};

// Four-byte guard values that must follow these commands, or the
// instrument refuses them: a stray "FO" must never erase a recorder.
inline constexpr std::array<std::uint8_t, 4> kGuardStoreBaud{0x5A, 0xC3, 0x17, 0xE8};   // "SB"
inline constexpr std::array<std::uint8_t, 4> kGuardBootLower{0xB0, 0x07, 0x1D, 0xA3};   // "BL"
inline constexpr std::array<std::uint8_t, 4> kGuardBootUpper{0xB0, 0x07, 0x0F, 0x5C};   // "BU"
inline constexpr std::array<std::uint8_t, 4> kGuardFormat{0xE5, 0x2F, 0x9A, 0x61};      // "FO"

// Texts of the instrument's break and wake-up answers that the program looks for.
inline constexpr std::string_view kConfirmMarker = "Confirm";
inline constexpr std::string_view kModeMarker = "mode";
inline constexpr std::string_view kWakeupMarker = "WAKEUP";

// Instrument mode codes (answer to the state inquiry).
enum class Mode : std::int16_t {
    FirmwareUpgrade = 0,
    Measurement = 1,
    Command = 2,
    Unassigned = 3,
    DataRetrieval = 4,
    ConfirmationPending = 5,
};

// Two-letter commands, in the order they are sent on the wire.
using Command = std::array<char, 2>;
namespace cmd {
inline constexpr Command State{'I', 'I'};
inline constexpr Command Battery{'B', 'V'};
inline constexpr Command Identification{'I', 'D'};
inline constexpr Command HeadId{'R', 'P'};
inline constexpr Command EnterCommandMode{'M', 'C'};
inline constexpr Command EnterDataRetrieval{'R', 'M'};
inline constexpr Command Continue{'C', 'O'};
inline constexpr Command BaudRate{'B', 'R'};
inline constexpr Command StoreBaud{'S', 'B'};
inline constexpr Command ReadAllConfig{'G', 'A'};
inline constexpr Command ReadHardwareConfig{'G', 'P'};
inline constexpr Command ReadHeadConfig{'G', 'H'};
inline constexpr Command ReadExtHeadConfig{'G', 'T'};
inline constexpr Command ReadUserConfig{'G', 'C'};
inline constexpr Command WriteUserConfig{'C', 'C'};
inline constexpr Command ConfigError{'G', 'E'};
inline constexpr Command GetPressureOffset{'O', 'G'};
inline constexpr Command SetPressureOffset{'O', 'S'};
inline constexpr Command ReadClock{'R', 'C'};
inline constexpr Command SetClock{'S', 'C'};
inline constexpr Command FirmwareCrc{'C', 'R'};
inline constexpr Command ReadFat{'R', 'F'};
inline constexpr Command ReadFileConfig{'F', 'C'};
inline constexpr Command ReadData{'R', 'D'};
inline constexpr Command ReadDataCrc{'D', 'C'};
inline constexpr Command Format{'F', 'O'};
inline constexpr Command BootLower{'B', 'L'};
inline constexpr Command BootUpper{'B', 'U'};
inline constexpr Command Upgrade{'U', 'G'};
inline constexpr Command ReadFirmware{'F', 'W'};
inline constexpr Command WriteHeadConfig{'H', 'C'};
// Start commands, indexed by start kind below.
inline constexpr Command StartSensors{'S', 'S'};
inline constexpr Command StartSerial{'S', 'T'};
inline constexpr Command StartSerialRecorder{'S', 'R'};
inline constexpr Command StartDeployment{'S', 'D'};
inline constexpr Command StartAppend{'S', 'A'};
inline constexpr Command StartTest{'D', 'D'};
inline constexpr Command StartProbeCheck{'A', 'A'};
inline constexpr Command StartStageCheck{'C', 'S'};
inline constexpr Command StartSdi12{'D', 'I'};
inline constexpr Command StartWaveBurst{'A', 'D'};
} // namespace cmd

// Parameter bytes that follow a command.
inline constexpr int kBaudCodeBytes = 2;
inline constexpr int kGuardBytes = 4;
inline constexpr int kClockBytes = 6;
inline constexpr int kFileIndexBytes = 2;
inline constexpr int kAddressRangeBytes = 8;
inline constexpr int kPressureOffsetBytes = 2;
inline constexpr int kSdi12ParameterBytes = 4;

// Reply lengths (data before 0x06 0x06).
inline constexpr int kStateReplyBytes = 2;
inline constexpr int kBatteryReplyBytes = 2;
inline constexpr int kIdReplyBytes = 8;
inline constexpr int kHeadIdReplyBytes = 8;
inline constexpr int kConfigErrorReplyBytes = 2;
inline constexpr int kPressureOffsetReplyBytes = 2;
inline constexpr int kCrcReplyBytes = 2;
inline constexpr int kHardwareConfigBytes = 48;
inline constexpr int kHeadConfigBytes = 224;
inline constexpr int kExtHeadConfigBytes = 96;
inline constexpr int kUserConfigBytes = 512;
inline constexpr int kAllConfigBytes = kHardwareConfigBytes + kHeadConfigBytes + kUserConfigBytes;

// Start kinds: the number the instrument keeps as its start command.
namespace kind {
inline constexpr int SensorsOnly = 0;
inline constexpr int SerialOutput = 1;
inline constexpr int SerialWithRecorder = 2;
inline constexpr int RecorderDeployment = 3;
inline constexpr int Append = 4;
inline constexpr int Test = 5;
inline constexpr int ProbeCheck = 6;
inline constexpr int RangeCheck = 7;
inline constexpr int StageCheck = 8;
inline constexpr int Sdi12 = 9;
inline constexpr int WaveBurst = 10;
inline constexpr int None = 20;
} // namespace kind

// Baud rate codes of "BR": two ASCII characters per rate.
struct BaudCode {
    std::int32_t baud;
    std::array<char, 2> code;
};
inline constexpr std::array<BaudCode, 18> kBaudCodes{{
    {110, {'0', '0'}},     {300, {'0', '0'}},     {600, {'1', '1'}},     {1200, {'2', '2'}},
    {2400, {'3', '3'}},    {4800, {'4', '4'}},    {9600, {'5', '5'}},    {14400, {'6', '6'}},
    {19200, {'6', '6'}},   {38400, {'7', '7'}},   {56000, {'8', '8'}},   {57600, {'8', '8'}},
    {115200, {'9', '9'}},  {128000, {'9', '9'}},  {256000, {'9', '9'}},  {600000, {'1', '0'}},
    {1200000, {'1', '2'}}, {1250000, {'1', '2'}},
}};
// Any rate not in the table is sent as 9600's code.
inline constexpr std::array<char, 2> kDefaultBaudCode{'5', '5'};

// The rate the instrument listens at after each code: of the rates that
// share a code, the one the baud search also tries (19200 for "66", not
// 14400), so a program that asks for a search rate finds the instrument there.
inline constexpr std::array<BaudCode, 12> kInstrumentRates{{
    {300, {'0', '0'}},    {600, {'1', '1'}},      {1200, {'2', '2'}},   {2400, {'3', '3'}},
    {4800, {'4', '4'}},   {9600, {'5', '5'}},     {19200, {'6', '6'}},  {38400, {'7', '7'}},
    {57600, {'8', '8'}},  {115200, {'9', '9'}},   {600000, {'1', '0'}}, {1200000, {'1', '2'}},
}};

constexpr std::int32_t BaudForCode(char a, char b)
{
    for (const auto& e : kInstrumentRates)
        if (e.code[0] == a && e.code[1] == b) return e.baud;
    return 0;
}

constexpr std::array<char, 2> CodeForBaud(std::int32_t baud)
{
    for (const auto& e : kBaudCodes)
        if (e.baud == baud) return e.code;
    return kDefaultBaudCode;
}

// The boot loader answers at this rate after its first break.
inline constexpr std::int32_t kBootLoaderBaud = 300;
inline constexpr std::int32_t kDefaultBaud = 9600;

// Recorder layout: the file table at address 0, the file configurations
// below the data area, data from kRecorderDataStart to the capacity.
inline constexpr std::uint32_t kRecorderDataStart = 0x7000;
inline constexpr std::uint32_t kRecorderDumpBase = 0x2A00;
inline constexpr int kFatBytes = 512;
inline constexpr int kFatEntries = 31;
inline constexpr int kFatEntryBytes = 16;
inline constexpr int kFatChecksumOffset = 510;
inline constexpr std::uint16_t kFatChecksumXor = 0x21B7;
// FatEntry fields.
inline constexpr int kFatNameOffset = 0;
inline constexpr int kFatNameBytes = 6;
inline constexpr int kFatNumberOffset = 6;
inline constexpr int kFatFlagsOffset = 7;
inline constexpr int kFatStartOffset = 8;
inline constexpr int kFatEndOffset = 12;
inline constexpr std::uint8_t kFatNumberMask = 0x1F;
inline constexpr std::uint8_t kFatReadOnly = 0x80;
inline constexpr std::uint8_t kFatWrapped = 0x01;
inline constexpr std::uint8_t kFatCutPoint = 0x02;
inline constexpr int kFatTypeShift = 2;
inline constexpr std::uint8_t kFatTypeText = 1;
inline constexpr std::uint8_t kFatTypeKestraData = 6;

// FAT checksum: sum of the 255 words before the checksum word, XOR 0x21B7.
// `fat` must hold at least kFatBytes.
inline std::uint16_t FatChecksum(ByteSpan fat)
{
    std::uint16_t sum = 0;
    for (std::size_t off = 0; off + 1 < fat.size() && off < kFatChecksumOffset; off += 2)
        sum = static_cast<std::uint16_t>(sum + GetU16(fat, off));
    return static_cast<std::uint16_t>(sum ^ kFatChecksumXor);
}

// Block CRC of "DC" and of firmware images: CRC-16/XMODEM.
constexpr std::uint16_t Crc16Xmodem(ByteSpan data, std::uint16_t crc = 0)
{
    for (std::uint8_t byte : data) {
        crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

// Firmware images: at most this many bytes go to the instrument.
inline constexpr std::size_t kFirmwareImageMax = 262146;
inline constexpr std::size_t kFirmwareBlockBytes = 4096;

} // namespace kestra::protocol
