// A recording limit that starts the next file while the worker has written
// part of a record: the user-interface side checks the limit after the
// records it was told of, so the bytes read meanwhile may end in the middle
// of the next one. That record must still arrive whole in one file.
#include "online/DiskRecorder.h"
#include "online/OnlineRunSettings.h"
#include "online/OnlineStream.h"
#include "online/RecordHandler.h"

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"
#include "sim/SimIdentity.h"
#include "sim/SimRecords.h"
#include "sim/SimUserConfig.h"
#include "support/LinkFakeClock.h"
#include "support/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestra;
using kestra::test::OnlineBytes;
using kestra::test::ScratchDir;

namespace {

constexpr std::size_t kHeaderBytes = 784;

struct FileRecords {
    int velocity = 0;
    std::size_t strayBytes = 0; // bytes after the header that start no whole record
};

FileRecords RecordsIn(const std::string& path)
{
    const OnlineBytes bytes = test::ReadWholeFile(path);
    FileRecords r;
    for (std::size_t pos = kHeaderBytes; pos < bytes.size();) {
        const ByteSpan rest = ByteSpan(bytes).subspan(pos);
        const std::size_t length = ContextFreeRecordLength(rest);
        if (length == 0 || length > rest.size() || !CheckRecord(rest.first(length))) {
            ++r.strayBytes;
            ++pos;
            continue;
        }
        r.velocity += rest[1] == RecordId::VelocityData;
        pos += length;
    }
    return r;
}

} // namespace

TEST(RecordingRestart, EveryRecordIsWholeInOneFileWhateverTheReadsCut)
{
    constexpr int kRecords = 20;
    constexpr int kPerFile = 3;
    OnlineBytes stream;
    for (int i = 0; i < kRecords; ++i) {
        sim::VelocitySample s;
        s.counter = static_cast<std::uint8_t>(i);
        const OnlineBytes r = sim::BuildVelocity(s, 3);
        stream.insert(stream.end(), r.begin(), r.end());
    }
    const sim::SimIdentity id = *sim::MakePreset("kestra");
    const CZorvConf conf = sim::WithUserConfig(id, sim::FactoryUserConfig(id, 0));

    // Read sizes: whole records, and reads that end inside one.
    for (const std::size_t read : {std::size_t{24}, std::size_t{40}, std::size_t{7}, std::size_t{100}}) {
        SCOPED_TRACE(read);
        ScratchDir dir("RecordingRestart" + std::to_string(read));
        test::LinkFakeClock clock;
        CRecordingFile file{clock};
        CDiskRecorder recorder{file, clock};
        recorder.SetConfiguration(conf);
        CRecordHandler handler;
        handler.Start(OnlineRunSettings{});
        COnlineStream online{handler, 8192};
        online.SetRecorder(&recorder);

        DiskRecordingOptions o;
        o.baseName = dir.Path("run");
        o.maxSizeEnabled = true;
        o.maxLength = kPerFile;
        o.onMaxSize = OnMaxSize::CreateNewFile;
        ASSERT_TRUE(recorder.StartDiskRecording(ApplyOptionRules(o)));
        for (std::size_t at = 0; at < stream.size(); at += read) {
            const std::uint64_t before = online.Counters().records;
            online.Process(ByteSpan(stream).subspan(at, std::min(read, stream.size() - at)), nullptr);
            // The user interface hears of the records after the read.
            for (std::uint64_t n = before; n < online.Counters().records; ++n) {
                recorder.CountSample();
                EXPECT_NE(recorder.CheckRecordingLimits(), LimitOutcome::RestartFailed);
            }
        }
        ASSERT_TRUE(recorder.StopDiskRecording());

        const std::vector<std::string> files = dir.Files();
        EXPECT_GE(files.size(), std::size_t{kRecords / kPerFile});
        int total = 0;
        for (const std::string& f : files) {
            const FileRecords r = RecordsIn(dir.Path(f));
            total += r.velocity;
            EXPECT_EQ(r.strayBytes, 0u) << f;
        }
        EXPECT_EQ(total, kRecords);
    }
}
