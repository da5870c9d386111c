/*
 * Builds valid configuration images for the holder tests. Image lays the common header of sync
 * byte 0xA5, an id and a size word counting 16-bit words. The per-kind builders fill the fields
 * the tests read, and Sealed writes the checksum last so it covers every field written before it.
 * A test that changes a builder's image afterwards must call SetRecordChecksum again.
 */
#pragma once
// Valid configuration images for the holder tests.

#include "formats/ByteOrder.h"
#include "formats/RecordFraming.h"
#include "formats/ZorvConfLayout.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kestra::conftest {

inline std::vector<std::uint8_t> Image(std::uint8_t id, std::size_t bytes)
{
    std::vector<std::uint8_t> r(bytes, 0);
    r[0] = 0xA5;
    r[1] = id;
    // The size is in 16-bit words, so a 512-byte image gets 256.
    PutU16(r, 2, static_cast<std::uint16_t>(bytes / 2));
    return r;
}

inline void PutText(std::vector<std::uint8_t>& r, std::size_t off, std::string_view text)
{
    // Copies the characters only, without a terminator. The zero fill from Image pads the rest of
    // the field, and the caller keeps the text inside the vector.
    std::copy(text.begin(), text.end(), r.begin() + static_cast<std::ptrdiff_t>(off));
}

inline std::vector<std::uint8_t> Sealed(std::vector<std::uint8_t> r)
{
    SetRecordChecksum(r);
    return r;
}

inline std::vector<std::uint8_t> Hardware(std::string_view firmware = "3.42", std::uint8_t id = 0x05)
{
    auto r = Image(id, kHardwareConfigBytes);
    PutText(r, HwOffset::SerialNumber, "KST10042");
    PutText(r, HwOffset::FirmwareVersion, firmware);
    PutU16(r, HwOffset::RecorderSize, 64); // 4 MiB
    return Sealed(r);
}

inline std::vector<std::uint8_t> Head(std::uint16_t frequency = 6000, std::uint16_t flags = 0x0007)
{
    auto r = Image(0x04, kHeadConfigBytes);
    PutU16(r, HeadOffset::Flags, flags);
    PutU16(r, HeadOffset::Frequency, frequency);
    PutText(r, HeadOffset::SerialNumber, "KHD2201");
    PutU16(r, HeadOffset::Beams, 3);
    return Sealed(r);
}

inline std::vector<std::uint8_t> ExtendedHead()
{
    auto r = Image(0x90, kExtendedHeadConfigBytes);
    // Fills the body, skipping the 4 header bytes and the final 2 bytes, with i * 7 cut to a byte,
    // so a copy at a wrong offset or length shows up.
    for (std::size_t i = 4; i < r.size() - 2; ++i) r[i] = static_cast<std::uint8_t>(i * 7);
    return Sealed(r);
}

inline std::vector<std::uint8_t> User()
{
    auto r = Image(0x00, kUserConfigBytes);
    PutU16(r, UserOffset::Lag1, 130);
    PutText(r, UserOffset::DeploymentName, "PIER01");
    return Sealed(r);
}

} // namespace kestra::conftest
