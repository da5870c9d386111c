/*
 * Test helpers for the online path: a log of decoded record ids and stream faults that is safe
 * across threads, and a builder that drives the simulated instrument through GC, CC and ST
 * commands to capture a measurement stream. There are also a splitter that cuts a clean stream
 * into records and a scratch folder with a whole-file reader. MakeSimStream owns its harness, so
 * each call starts a fresh simulated instrument.
 */
#include "OnlineTestSupport.h"

#include "formats/RecordFraming.h"
#include "formats/RecordIds.h"
#include "sim/SimEngine.h"
#include "sim/SimUserConfig.h"
#include "formats/ZorvConfLayout.h"
#include "SimHarness.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

namespace kestra::test {

namespace {
// The word the program writes for "dAng dVel Orient" packets.
constexpr std::uint16_t kImuTypeWordC3 = 0x49C3;
} // namespace

// Entries are pushed under the mutex, so the worker may report while a test reads; they stay in
// call order.
void OnlineEventLog::RecordDecoded(std::uint8_t recordId)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back({false, recordId});
}

void OnlineEventLog::StreamFault(int code)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back({true, code});
}

std::vector<OnlineEventLog::Entry> OnlineEventLog::Entries() const
{
    std::lock_guard lock(m_mutex);
    return m_entries;
}

std::vector<int> OnlineEventLog::RecordIds() const
{
    // Filters a copy made by Entries, so no lock is held while the result is built.
    std::vector<int> out;
    for (const auto& e : Entries())
        if (!e.fault) out.push_back(e.value);
    return out;
}

std::vector<int> OnlineEventLog::Faults() const
{
    std::vector<int> out;
    for (const auto& e : Entries())
        if (e.fault) out.push_back(e.value);
    return out;
}

void OnlineEventLog::Clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

SimStream MakeSimStream(const SimStreamRequest& wanted)
{
    sim::SimOptions o;
    o.preset = wanted.preset;
    o.seed = wanted.seed;
    o.baud = 115200;
    o.faults.out = wanted.outFaults;
    SimHarness h(o);
    // The user configuration is read at simulated time 1'000'000 (SimTime counts microseconds, as
    // the seconds * 1e6 below shows) and cut to its fixed size.
    OnlineBytes user = h.Command("GC", {}, sim::SimTime{1'000'000});
    if (user.size() < protocol::kUserConfigBytes) throw std::runtime_error("no user configuration");
    user.resize(protocol::kUserConfigBytes);
    CZorvConf edit;
    // Loading skips checksum checks; UpdateUserChecksum below reseals the block after the edits,
    // before CC sends it back.
    edit.SetVerifyChecksums(false);
    if (!edit.LoadUserConfig(user)) throw std::runtime_error("bad user configuration");
    edit.SetSamplePeriod(wanted.samplePeriod);
    if (wanted.imu) {
        edit.SetMode(static_cast<std::uint16_t>(edit.GetMode() | ModeBit::Imu));
        edit.SetImuDataTypeWord(kImuTypeWordC3);
    }
    edit.UpdateUserChecksum();
    user.assign(edit.User().begin(), edit.User().end());
    const OnlineBytes ack = h.Command("CC", user, sim::SimTime{2'000'000});
    if (ack != OnlineBytes{protocol::kAck, protocol::kAck}) throw std::runtime_error("configuration refused");

    SimStream out;
    // Taken from the engine after it accepted CC, so it holds the configuration the instrument
    // runs with.
    out.conf = sim::WithUserConfig(h.engine.Identity(), h.engine.UserConfig());
    OnlineBytes stream = h.Command("ST", {}, sim::SimTime{0});
    // Collects until seconds * 1e6 on the simulated clock; for example 1.5 s gives SimTime
    // 1'500'000.
    const OnlineBytes rest = h.Collect(sim::SimTime{static_cast<std::int64_t>(wanted.seconds * 1e6)});
    stream.insert(stream.end(), rest.begin(), rest.end());
    // The start command's acknowledgement comes first.
    const auto sync = std::find(stream.begin(), stream.end(), kSyncByte);
    // If no sync byte arrived, find returns end and the stream is empty.
    out.bytes.assign(sync, stream.end());
    return out;
}

std::vector<OnlineBytes> SplitCleanStream(const OnlineBytes& s, int beams)
{
    std::vector<OnlineBytes> out;
    std::size_t i = 0;
    // Stops at the first position lacking a four-byte header or a sync byte, so a damaged stream
    // yields only the records before the damage.
    while (i + 4 <= s.size() && s[i] == kSyncByte) {
        const std::size_t n = StreamRecordLength(ByteSpan(s).subspan(i, 4), beams, 1);
        if (n == 0 || i + n > s.size()) break;
        out.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(i + n));
        i += n;
    }
    return out;
}

bool ContainsRecord(const OnlineBytes& stream, const OnlineBytes& record)
{
    return std::search(stream.begin(), stream.end(), record.begin(), record.end()) != stream.end();
}

// The name combines `name` and the process id only, so two live ScratchDirs with one name in a
// process share a folder.
ScratchDir::ScratchDir(const std::string& name)
    : m_dir(std::filesystem::temp_directory_path() / ("kestra-online-" + name + "-" + std::to_string(::getpid())))
{
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::vector<std::string> ScratchDir::Files() const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

OnlineBytes ReadWholeFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return OnlineBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace kestra::test
