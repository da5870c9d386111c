/*
 * Tests the CZorvConf loaders: each single-image load and the combined LoadConfig, in both its
 * three-span and one-contiguous-span forms. WithFault damages one part of a valid builder image,
 * and kSingleLoads runs the same fault table through the hardware, head, extended head and user
 * loaders via function objects that load an image and read back the held copy. The tests check
 * that a successful load copies the image exactly, that a refused image leaves the held copy all
 * zero, and that a combined load keeps the images loaded before its first failure.
 */
#include "ZorvConfTestImages.h"

#include "formats/ZorvConf.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace kestra;
using namespace kestra::conftest;

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Fault { None, Sync, Id, Size, Short, Checksum };

Bytes WithFault(Bytes r, Fault f)
{
    switch (f) {
    case Fault::None: break;
    // Header faults reseal the checksum, so only the check meant to fail can refuse the image.
    case Fault::Sync: r[0] = 0xA4; SetRecordChecksum(r); break;
    case Fault::Id: r[1] = 0x11; SetRecordChecksum(r); break;
    case Fault::Size: PutU16(r, 2, static_cast<std::uint16_t>(GetU16(r, 2) + 1)); SetRecordChecksum(r); break;
    // Short drops the last byte. Checksum flips a bit in the last byte without resealing, so only
    // checksum verification catches it.
    case Fault::Short: r.pop_back(); break;
    case Fault::Checksum: r[r.size() - 1] ^= 0x40; break;
    }
    return r;
}

// One row per loader: how to build a valid image, how to load it and how to read back the held
// copy.
struct SingleLoad {
    const char* name;
    std::function<Bytes()> image;
    std::function<bool(CZorvConf&, ByteSpan)> load;
    std::function<ByteSpan(const CZorvConf&)> held;
};

const SingleLoad kSingleLoads[] = {
    {"hardware", [] { return Hardware(); },
     [](CZorvConf& c, ByteSpan b) { return c.LoadHardwareConfig(b); },
     [](const CZorvConf& c) { return c.Hardware(); }},
    {"head", [] { return Head(); }, [](CZorvConf& c, ByteSpan b) { return c.LoadHeadConfig(b); },
     [](const CZorvConf& c) { return c.Head(); }},
    {"extended head", [] { return ExtendedHead(); },
     [](CZorvConf& c, ByteSpan b) { return c.LoadExtendedHeadConfig(b); },
     [](const CZorvConf& c) { return c.ExtendedHead(); }},
    {"user", [] { return User(); }, [](CZorvConf& c, ByteSpan b) { return c.LoadUserConfig(b); },
     [](const CZorvConf& c) { return c.User(); }},
};

// The four-iterator std::equal also compares lengths, so a held copy of a different size never
// counts as the same.
bool Same(ByteSpan a, const Bytes& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

} // namespace

TEST(ZorvConfLoad, EveryLoadRefusesBadHeadersShortSpansAndBadChecksums)
{
    struct Case {
        Fault fault;
        bool verify;
        bool loads;
    };
    // Only a bad checksum is tolerated, and only when verification is off. Sync, id, size and
    // length faults are refused either way.
    const Case cases[] = {
        {Fault::None, true, true},      {Fault::None, false, true},
        {Fault::Sync, true, false},     {Fault::Sync, false, false},
        {Fault::Id, true, false},       {Fault::Id, false, false},
        {Fault::Size, true, false},     {Fault::Size, false, false},
        {Fault::Short, true, false},    {Fault::Short, false, false},
        {Fault::Checksum, true, false}, {Fault::Checksum, false, true},
    };
    for (const auto& kind : kSingleLoads) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " fault " + std::to_string(int(c.fault)) +
                         (c.verify ? " verify" : " no verify"));
            // A fresh holder per case lets a refused load be checked against the all-zero initial
            // copy.
            CZorvConf conf;
            conf.SetVerifyChecksums(c.verify);
            const Bytes image = WithFault(kind.image(), c.fault);
            EXPECT_EQ(kind.load(conf, image), c.loads);
            if (c.loads) {
                EXPECT_TRUE(Same(kind.held(conf), image));
            } else {
                // A refused image leaves the holder's copy untouched (all zero).
                EXPECT_TRUE(std::all_of(kind.held(conf).begin(), kind.held(conf).end(),
                                        [](std::uint8_t b) { return b == 0; }));
            }
        }
    }
}

TEST(ZorvConfLoad, EmptySpanIsRefusedByEveryLoad)
{
    for (const auto& kind : kSingleLoads) {
        CZorvConf conf;
        EXPECT_FALSE(kind.load(conf, ByteSpan{})) << kind.name;
    }
    CZorvConf conf;
    EXPECT_FALSE(conf.LoadConfig(ByteSpan{}));
}

TEST(ZorvConfLoad, HardwareAloneAcceptsTheAlternativeIdButTheCombinedLoadDoesNot)
{
    // Id 0xFD is accepted by LoadHardwareConfig on its own but refused as part of LoadConfig.
    const Bytes alt = Hardware("3.42", 0xFD);
    CZorvConf conf;
    EXPECT_TRUE(conf.LoadHardwareConfig(alt));
    EXPECT_EQ(conf.Hardware()[1], 0xFD);
    CZorvConf all;
    EXPECT_FALSE(all.LoadConfig(alt, Head(), User()));
}

TEST(ZorvConfLoad, AllThreeCopiesImagesUntilTheFirstFailure)
{
    struct Case {
        const char* name;
        Fault hardware, head, user;
        bool ok, hardwareCopied, headCopied, userCopied;
    };
    // LoadConfig loads hardware, head and user in that order and stops at the first failure.
    // Images before it stay copied, and the failing one and any later ones are not.
    const Case cases[] = {
        {"all good", Fault::None, Fault::None, Fault::None, true, true, true, true},
        {"bad hardware", Fault::Checksum, Fault::None, Fault::None, false, false, false, false},
        {"bad head", Fault::None, Fault::Checksum, Fault::None, false, true, false, false},
        {"bad user", Fault::None, Fault::None, Fault::Id, false, true, true, false},
        {"short user", Fault::None, Fault::None, Fault::Short, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes hw = WithFault(Hardware(), c.hardware);
        const Bytes head = WithFault(Head(), c.head);
        const Bytes user = WithFault(User(), c.user);
        CZorvConf conf;
        EXPECT_EQ(conf.LoadConfig(hw, head, user), c.ok);
        EXPECT_EQ(Same(conf.Hardware(), hw), c.hardwareCopied);
        EXPECT_EQ(Same(conf.Head(), head), c.headCopied);
        EXPECT_EQ(Same(conf.User(), user), c.userCopied);
    }
}

TEST(ZorvConfLoad, ContiguousImagesAsInADataFile)
{
    Bytes file = Hardware();
    const Bytes head = Head();
    const Bytes user = User();
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), user.begin(), user.end());
    // A trailing byte past the user image does not make the contiguous load fail.
    file.push_back(0xA5); // the first data record would follow

    CZorvConf conf;
    EXPECT_TRUE(conf.LoadConfig(file));
    EXPECT_EQ(conf.GetDeploymentName(), "PIER01");

    // Cut inside the user image: the leading images still load, the call fails.
    CZorvConf cut;
    // The cut keeps the hardware and head images whole and leaves 100 bytes of the user image.
    EXPECT_FALSE(cut.LoadConfig(ByteSpan(file).first(kHardwareConfigBytes + kHeadConfigBytes + 100)));
    EXPECT_TRUE(Same(cut.Head(), head));
    EXPECT_FALSE(cut.HasUserConfig());
}

TEST(ZorvConfLoad, WithoutVerificationAUserImageWithAWrongChecksumLoads)
{
    Bytes user = User();
    user[UserOffset::Checksum] ^= 0xFF;
    CZorvConf conf;
    conf.SetVerifyChecksums(false);
    EXPECT_TRUE(conf.LoadConfig(Hardware(), Head(), user));
    // Lag1 130 comes from the builder's user image, showing the image was taken despite its
    // checksum.
    EXPECT_EQ(conf.GetLag1(), 130);
}

TEST(ZorvConfLoad, HardwareAloneRecomputesTheFamilyOnlyWhenAHeadIsHeld)
{
    // LoadHardwareConfig keeps the family set by SetFamily while no head is held. Once a head is
    // loaded, it recomputes the family from both images, and LoadConfig always recomputes it.
    CZorvConf conf;
    conf.SetFamily(3);
    ASSERT_TRUE(conf.LoadHardwareConfig(Hardware()));
    EXPECT_EQ(conf.GetFamily(), 3);
    ASSERT_TRUE(conf.LoadHeadConfig(Head()));
    ASSERT_TRUE(conf.LoadHardwareConfig(Hardware()));
    EXPECT_EQ(conf.GetFamily(), kFamilyKestra);

    CZorvConf all;
    all.SetFamily(5);
    ASSERT_TRUE(all.LoadConfig(Hardware(), Head(), User()));
    EXPECT_EQ(all.GetFamily(), kFamilyKestra);
}
