// Recorder commands: file table, file configurations, data reads with and
// without block CRC, and erase.
#include "sim/SimEngine.h"

namespace kestra::sim {

using namespace protocol;

namespace {
// Largest single read the instrument serves; the program asks for at most 48 KB.
constexpr std::uint64_t kMaxReadBytes = 1u << 20;
} // namespace

// Returns true when the command was answered (Ack or Nak, or a reply sent), and false when it is
// not a recorder command or its mode or guard check fails.
bool SimEngine::ExecuteRecorder(Command c, ByteSpan params)
{
    if (c == cmd::ReadFat) {
        // Reads the table image that PublishTable keeps at address 0.
        std::vector<std::uint8_t> fat(kFatBytes);
        recorder_->Read(0, fat);
        Ack(fat, Delay(0.01));
        return true;
    }
    if (c == cmd::ReadFileConfig) {
        // An index beyond the table is answered with Nak; otherwise the slot lies at
        // kFileConfigBase + index * kFileConfigBytes.
        const std::uint16_t index = GetU16(params, 0);
        if (index >= kFatEntries) {
            Nak();
            return true;
        }
        std::vector<std::uint8_t> conf(kFileConfigBytes);
        recorder_->Read(kFileConfigBase + static_cast<std::uint64_t>(index) * kFileConfigBytes, conf);
        Ack(conf, Delay(0.02));
        return true;
    }
    if (c == cmd::ReadData || c == cmd::ReadDataCrc) {
        const std::uint64_t start = GetU32(params, 0), end = GetU32(params, 4);
        // End is exclusive: start 0, end 512 reads 512 bytes; an empty range, one past capacity or
        // one over 1 MiB gets Nak.
        if (end <= start || end > recorder_->Capacity() || end - start > kMaxReadBytes) {
            Nak();
            return true;
        }
        // Tallies the bytes read at each baud rate.
        recorderReadBytes_[baud_] += end - start;
        // The reply is two Ack bytes, the data, the optional CRC and two Ack bytes: 512 bytes with
        // CRC make 518.
        std::vector<std::uint8_t> reply{kAck, kAck};
        reply.resize(2 + (end - start));
        recorder_->Read(start, MutableByteSpan(reply).subspan(2));
        if (c == cmd::ReadDataCrc) {
            // The CRC covers only the data bytes, not the leading Ack bytes.
            std::uint16_t crc = Crc16Xmodem(ByteSpan(reply).subspan(2));
            // An injected fault flips bits of the CRC so the receiver's check fails.
            if (faults_.CorruptCrc()) {
                Event("fault: block CRC corrupted");
                crc ^= 0x5A5A;
            }
            const std::size_t at = reply.size();
            reply.resize(at + 2);
            PutU16(reply, at, crc);
        }
        reply.push_back(kAck);
        reply.push_back(kAck);
        // A real recorder starts answering a read within a couple of milliseconds.
        Send(reply, Delay(0.002));
        return true;
    }
    if (c == cmd::Format) {
        if (mode_ != Mode::Command) return false;
        // Erasing needs command mode and the four guard bytes at the start of the parameters.
        if (params.size() < 4 || !std::equal(kGuardFormat.begin(), kGuardFormat.end(), params.begin())) return false;
        recorder_->Erase();
        Event("recorder erased");
        Ack({}, Delay(2.0));
        return true;
    }
    return false;
}

bool SimEngine::ExecuteFirmware(Command c, ByteSpan params)
{
    if (c == cmd::Identification) {
        const std::string s = id_.Identification();
        Ack(ByteSpan(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()), Delay(0.005));
        return true;
    }
    if (c == cmd::ReadHardwareConfig) return Ack(id_.conf.Hardware(), Delay(0.005)), true;
    if (c == cmd::ReadHeadConfig) return Ack(id_.conf.Head(), Delay(0.005)), true;
    if (c == cmd::ReadExtHeadConfig && id_.HasExtendedHead()) return Ack(id_.conf.ExtendedHead(), Delay(0.005)), true;
    if (c == cmd::BaudRate) {
        // A code that BaudForCode maps to 0 is refused; the Ack is queued before baud_ changes.
        const std::int32_t baud = BaudForCode(static_cast<char>(params[0]), static_cast<char>(params[1]));
        if (baud == 0) return false;
        Ack({}, Delay(0.005));
        Event("boot loader baud " + std::to_string(baud_) + " -> " + std::to_string(baud));
        baud_ = baud;
        return true;
    }
    if (c == cmd::FirmwareCrc) {
        // Refused unless the identity says the boot loader reports a CRC.
        if (!id_.bootLoaderCrc) return false;
        // The checksum covers what the file's own checksum covers: whole
        // kilobytes before the two checksum bytes of an odd-sized image.
        std::size_t n = image_.size();
        // E.g. an image of 10242 bytes is checksummed over its first 10240; one of 5000 bytes over
        // 4096; an image of whole kilobytes entirely.
        if (n % 1024 != 0 && n >= 2) n = (n - 2) / 1024 * 1024;
        std::uint8_t r[2];
        PutU16(r, 0, Crc16Xmodem(ByteSpan(image_).first(n)));
        Ack(r, Delay(0.05));
        return true;
    }
    if (c == cmd::Upgrade) {
        // No answer here; FinishUpgradeImage sends the Ack once the image has arrived.
        image_.clear();
        receivingImage_ = true;
        imageLastByte_ = now_;
        Event("receiving firmware image");
        return true; // answered when the image has arrived
    }
    if (c == cmd::ReadFirmware) {
        // The stored image comes back between two Ack bytes on each side, without a CRC.
        std::vector<std::uint8_t> reply{kAck, kAck};
        reply.insert(reply.end(), image_.begin(), image_.end());
        reply.push_back(kAck);
        reply.push_back(kAck);
        Send(reply, Delay(0.05));
        return true;
    }
    if (c == cmd::BootUpper) {
        // Leaving the boot loader needs the four guard bytes at the start of the parameters.
        if (params.size() < 4 || !std::equal(kGuardBootUpper.begin(), kGuardBootUpper.end(), params.begin()))
            return false;
        Ack({}, Delay(0.01));
        bootLoader_ = false;
        // The new firmware starts at the rate the instrument keeps.
        baud_ = storedBaud_;
        SetMode(Mode::Command);
        Event("new firmware running (" + std::to_string(image_.size()) + " bytes)");
        return true;
    }
    return false;
}

void SimEngine::FinishUpgradeImage()
{
    // Sends the Ack that Upgrade deferred and ends image reception.
    receivingImage_ = false;
    Event("firmware image of " + std::to_string(image_.size()) + " bytes");
    Ack({}, Delay(0.2));
}

} // namespace kestra::sim
