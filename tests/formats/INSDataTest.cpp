/*
 * Checks how CINSData decodes inertial records. Packet builds a well-framed record for each kind
 * in kKinds. The tests check which floats land in which vector, and that a bad packet sum, a short
 * record or a foreign record stores nothing. They also check that an unknown kind only raises
 * NewData, and how time stamps survive decoding, copying and reset.
 */
#include "formats/INSData.h"
#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"
#include "support/RecordBuilder.h"

#include <gtest/gtest.h>

namespace kestra {
namespace {

using test::Bytes;
using test::RecordBuilder;

// Layout of one kind: record length in bytes, timer offset, how many bytes from offset 5 the
// packet sum covers, and where that sum is stored. A checked of 0 means the kind carries no packet
// sum.
struct KindCase {
    std::uint8_t kind;
    std::size_t length, timerAt, checked, sumAt;
};

constexpr KindCase kKinds[] = {
    {InertialKind::AhrsC3, 72, 66, 0, 0},
    {InertialKind::AhrsCC, 86, 78, 76, 82},
    {InertialKind::AhrsD2, 50, 42, 40, 46},
    {InertialKind::AhrsD3, 50, 42, 40, 46},
};

// Floats 1.0, 2.0, ... from offset 6 up to the timer. A `length` shorter than
// the kind's cuts the record there (size word and checksum follow the cut).
Bytes Packet(const KindCase& k, int sumError = 0, std::size_t length = 0)
{
    RecordBuilder b(RecordId::Inertial, k.length);
    b.U8(4, 17).U8(5, k.kind);
    // Fills (timerAt - 6) / 4 floats. For 0xC3 the timer at 66 gives 15 floats, 1 to 15; for 0xD2
    // the timer at 42 gives 9.
    for (std::size_t off = 6, i = 1; off + 4 <= k.timerAt; off += 4, ++i) b.F32(off, static_cast<float>(i));
    b.U32(k.timerAt, 0xDEADBEEF);
    if (k.checked) {
        // The packet sum covers k.checked bytes starting at the kind byte, for 0xD2 the 40 bytes
        // from 5 to 44, stored at 46; a nonzero sumError makes it disagree.
        const std::uint16_t sum = CalcByteSum(ByteSpan(b.Unsealed()).subspan(5, k.checked), k.checked);
        b.U16(k.sumAt, static_cast<std::uint16_t>(sum + sumError));
    } else {
        // 0xC3 has checked 0 and gets 0xFFFF at offset 70, just past its timer at 66 to 69.
        b.U16(66 + 4, 0xFFFF); // no packet check: anything may stand where a sum would
    }
    if (length == 0 || length >= k.length) return b.Build();
    Bytes cut(b.Unsealed().begin(), b.Unsealed().begin() + static_cast<std::ptrdiff_t>(length));
    // The size word counts 16-bit words, so a 50-byte cut declares 25; resealing keeps the frame
    // valid, so only the kind's required length can refuse it.
    PutU16(cut, 2, static_cast<std::uint16_t>(length / 2));
    SetRecordChecksum(cut);
    return cut;
}

TEST(INSData, DecodesEveryKind)
{
    for (const auto& k : kKinds) {
        CINSData d;
        const CSystemTime t(2024, 6, 15, 1, 2, 3, 4);
        ASSERT_TRUE(d.Decode(Packet(k), &t)) << std::hex << int(k.kind);
        EXPECT_EQ(d.EnsembleCounter(), 17);
        EXPECT_EQ(d.PacketKind(), k.kind);
        EXPECT_EQ(d.Timer(), 0xDEADBEEFu);
        EXPECT_TRUE(d.NewData());
        EXPECT_EQ(d.Time(), t);
        EXPECT_EQ(d.ReceptionTime(), t);
        // Delta velocity comes out scaled by standard gravity: the fourth float, 4, reads as 4 *
        // 9.80665.
        const float g = 9.80665f;
        switch (k.kind) {
        case InertialKind::AhrsC3:
            EXPECT_EQ(d.DeltaAngle(), (Vector3f{1, 2, 3}));
            EXPECT_FLOAT_EQ(d.DeltaVelocity()[0], 4 * g);
            EXPECT_FLOAT_EQ(d.DeltaVelocity()[2], 6 * g);
            EXPECT_FLOAT_EQ(d.Orientation()[0], 7);
            EXPECT_FLOAT_EQ(d.Orientation()[8], 15);
            // 0xC3 has no acceleration field, so it stays zero.
            EXPECT_EQ(d.Acceleration(), (Vector3f{}));
            break;
        case InertialKind::AhrsCC:
            EXPECT_EQ(d.Acceleration(), (Vector3f{1, 2, 3}));
            EXPECT_EQ(d.AngularRate(), (Vector3f{4, 5, 6}));
            EXPECT_EQ(d.MagneticField(), (Vector3f{7, 8, 9}));
            EXPECT_FLOAT_EQ(d.Orientation()[0], 10);
            EXPECT_FLOAT_EQ(d.Orientation()[8], 18);
            break;
        case InertialKind::AhrsD2:
            EXPECT_EQ(d.Acceleration(), (Vector3f{1, 2, 3}));
            EXPECT_EQ(d.AngularRate(), (Vector3f{4, 5, 6}));
            EXPECT_EQ(d.MagneticField(), (Vector3f{7, 8, 9}));
            // 0xD2's nine floats end at the magnetic field, so the orientation matrix stays zero.
            EXPECT_EQ(d.Orientation()[0], 0.0f);
            break;
        case InertialKind::AhrsD3:
            EXPECT_EQ(d.DeltaAngle(), (Vector3f{1, 2, 3}));
            EXPECT_FLOAT_EQ(d.DeltaVelocity()[1], 5 * g);
            EXPECT_EQ(d.MagneticField(), (Vector3f{7, 8, 9}));
            break;
        }
    }
}

TEST(INSData, BadPacketSumIsRefused)
{
    for (const auto& k : kKinds) {
        if (!k.checked) continue;
        CINSData d;
        EXPECT_FALSE(d.Decode(Packet(k, 1))) << std::hex << int(k.kind);
        // A refused packet stores nothing: NewData stays false and the timer keeps its zero.
        EXPECT_FALSE(d.NewData());
        EXPECT_EQ(d.Timer(), 0u);
    }
}

TEST(INSData, RefusesRecordsTooShortForTheirKindOrNotInertial)
{
    CINSData d;
    EXPECT_FALSE(d.Decode(Packet(kKinds[1], 0, 50)));    // 0xCC needs 86 bytes
    EXPECT_FALSE(d.Decode(Packet(kKinds[0], 0, 50)));    // 0xC3 needs 72
    Bytes other = Packet(kKinds[2]);
    // Only the id changes and the checksum is resealed, so the refusal rests on the id alone.
    other[1] = RecordId::SystemData;
    SetRecordChecksum(other);
    EXPECT_FALSE(d.Decode(other));
    EXPECT_FALSE(d.Decode(test::Corrupt(Packet(kKinds[0]), 20)));
    // A record of length 4 has no kind byte at offset 5.
    EXPECT_FALSE(d.Decode(RecordBuilder(RecordId::Inertial, 4).Build()));
    EXPECT_FALSE(d.NewData());
}

TEST(INSData, UnknownKindOnlyMarksNewData)
{
    CINSData d;
    ASSERT_TRUE(d.Decode(Packet(kKinds[2])));
    d.ClearNewData();
    // Kind 0xAA is unknown and carries no packet sum, yet decoding succeeds.
    const Bytes unknown = RecordBuilder(RecordId::Inertial, 50).U8(4, 3).U8(5, 0xAA).F32(6, 99.0f).Build();
    const CSystemTime t(2024, 1, 1);
    ASSERT_TRUE(d.Decode(unknown, &t));
    EXPECT_TRUE(d.NewData());
    // The acceleration and timer from the earlier 0xD2 record remain, so the unknown kind
    // overwrote neither.
    EXPECT_EQ(d.Acceleration(), (Vector3f{1, 2, 3}));
    EXPECT_EQ(d.Timer(), 0xDEADBEEFu);
}

TEST(INSData, KeepsTimeStampsWithoutReceptionTime)
{
    CINSData d;
    const CSystemTime t(2024, 6, 15);
    ASSERT_TRUE(d.Decode(Packet(kKinds[0]), &t));
    // Decoding without a reception time keeps the one stored before.
    ASSERT_TRUE(d.Decode(Packet(kKinds[0])));
    EXPECT_EQ(d.ReceptionTime(), t);
    CINSData copy;
    copy.Copy(d);
    EXPECT_EQ(copy.Time(), t);
    d.Reset();
    EXPECT_TRUE(d.Time().IsEmpty());
    EXPECT_FALSE(d.NewData());
}

TEST(INSData, RecordLengthsAndNamesByKind)
{
    EXPECT_EQ(InertialRecordLength(0xC3), 72u);
    EXPECT_EQ(InertialRecordLength(0xCC), 86u);
    EXPECT_EQ(InertialRecordLength(0xD2), 50u);
    EXPECT_EQ(InertialRecordLength(0xD3), 50u);
    // An unknown kind has length 0 and an empty name.
    EXPECT_EQ(InertialRecordLength(0x00), 0u);
    EXPECT_STREQ(InertialPacketName(0xC3), "dAng dVel Orient");
    EXPECT_STREQ(InertialPacketName(0xCC), "Accl AngR Mag xF");
    EXPECT_STREQ(InertialPacketName(0xD2), "Accl AngR Mag");
    EXPECT_STREQ(InertialPacketName(0xD3), "dAng dVel Mag");
    EXPECT_STREQ(InertialPacketName(0x01), "");
}

} // namespace
} // namespace kestra
