/*
 * Drives the simulated instrument's boot loader and firmware commands through SimHarness and
 * compares the raw reply bytes: data followed by the acknowledge pair 6 6, or the refusal pair
 * 0x15 0x15. The upgrade test steps through boot lower, a soft break, a rate change, an image
 * upload with its CRC, a read-back and boot upper. programBaud has to follow each rate the
 * instrument switches to, or its replies cannot be understood.
 */
#include "support/SimHarness.h"

#include "formats/RecordFraming.h"

#include <gtest/gtest.h>

using namespace kestra;
using namespace kestra::sim;
using kestra::test::Contains;
using kestra::test::IsAckedReply;
using kestra::test::SimHarness;
using Bytes = std::vector<std::uint8_t>;

TEST(SimFirmware, BootLoaderTakesImageAndBootsIt)
{
    SimHarness h;
    // Only the guard constant enters the boot loader; any other four bytes are refused.
    EXPECT_EQ(h.Command("BL", Bytes{1, 2, 3, 4}), (Bytes{0x15, 0x15}));
    ASSERT_TRUE(IsAckedReply(h.Command("BL", protocol::kGuardBootLower), 0));
    EXPECT_TRUE(Contains(h.SoftBreak(), "mode"));
    // Once the boot loader is running, the program has to talk at kBootLoaderBaud.
    h.programBaud = protocol::kBootLoaderBaud;
    EXPECT_TRUE(Contains(h.SoftBreak(), "mode"));
    EXPECT_EQ(h.Command("II"), (Bytes{0x00, 0x00, 0x06, 0x06}));
    EXPECT_TRUE(IsAckedReply(h.Command("GP"), 48));
    ASSERT_TRUE(IsAckedReply(h.Command("BR", Bytes{'9', '9'}), 0));
    h.programBaud = 115200;

    // 5 KB of image followed by its checksum over the whole kilobytes.
    Bytes image(5 * 1024);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const std::uint16_t crc = protocol::Crc16Xmodem(image);
    // The CRC follows the image with its low byte first.
    image.push_back(static_cast<std::uint8_t>(crc));
    image.push_back(static_cast<std::uint8_t>(crc >> 8));
    EXPECT_TRUE(h.Command("UG").empty()); // no answer before the image
    // The first 4096 bytes go straight to the engine and time moves on; the rest is sent by
    // Exchange, which waits for the single acknowledgement of the whole image.
    h.engine.Receive(ByteSpan(image).first(4096), h.programBaud);
    h.engine.Advance(SimTime{250'000});
    EXPECT_EQ(h.Exchange(ByteSpan(image).subspan(4096), SimTime{600'000}), (Bytes{0x06, 0x06}));
    EXPECT_EQ(h.Command("CR"), (Bytes{static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8), 6, 6}));
    const Bytes fw = h.Command("FW");
    // FW returns two leading bytes, then the image with its CRC, then the acknowledge pair, so the
    // image is compared from offset 2.
    ASSERT_EQ(fw.size(), image.size() + 4);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), fw.begin() + 2));

    ASSERT_TRUE(IsAckedReply(h.Command("BU", protocol::kGuardBootUpper), 0));
    h.programBaud = 9600; // the firmware comes up at the rate it keeps
    EXPECT_EQ(h.Command("II"), (Bytes{0x02, 0x00, 0x06, 0x06}));
}

TEST(SimFirmware, OldBootLoaderHasNoChecksum)
{
    SimOptions o;
    o.preset = "old";
    SimHarness h(o);
    h.Command("BL", protocol::kGuardBootLower);
    h.SoftBreak();
    h.programBaud = protocol::kBootLoaderBaud;
    EXPECT_EQ(h.Command("CR"), (Bytes{0x15, 0x15}));
}

TEST(SimFirmware, HeadConfigurationWriteIsChecked)
{
    SimHarness h;
    Bytes head = h.Command("GH");
    // Drops the trailing acknowledge pair so that only the 224-byte head record remains.
    head.resize(224);
    PutI16(head, 124, 1400);
    EXPECT_EQ(h.Command("HC", head), (Bytes{0x15, 0x15})); // checksum not recomputed
    SetRecordChecksum(head);
    // The accepted write is given 500 ms to answer.
    EXPECT_TRUE(IsAckedReply(h.Command("HC", head, SimTime{500'000}), 0));
    const Bytes back = h.Command("GH");
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 224), head);
}
