// Moving recorder bytes to the computer: the checked transfer ("DC", blocks
// with a CRC, three attempts each) and the plain one ("RD", 48 KB per
// command, no retry).
#include "link/RecorderLink.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace kestra {

using namespace protocol;

namespace {

// Shortest pause between attempts at one checked block, in milliseconds.
constexpr std::uint32_t kRetryWaitMs = 1000;
// The plain transfer: what one command asks for and what one read takes.
constexpr std::uint64_t kPlainChunkBytes = 0xC000;
// One plain read takes at most this many bytes, and the plain progress bar moves one step per
// piece.
constexpr std::size_t kPlainPieceBytes = 4096;
// Recorders without a card serve plain reads from 1 KB boundaries.
constexpr std::uint64_t kPlainAlignment = 1024;

// Command layout: the two command characters, then start and end as 32-bit values at offsets 2 and
// 6, in PutU32's byte order. Only the low 32 bits of each address are sent.
std::array<std::uint8_t, 2 + kAddressRangeBytes> RangeCommand(Command c, std::uint64_t a, std::uint64_t b)
{
    std::array<std::uint8_t, 2 + kAddressRangeBytes> bytes{};
    bytes[0] = static_cast<std::uint8_t>(c[0]);
    bytes[1] = static_cast<std::uint8_t>(c[1]);
    PutU32(bytes, 2, static_cast<std::uint32_t>(a));
    PutU32(bytes, 6, static_cast<std::uint32_t>(b));
    return bytes;
}

bool IsAck(ByteSpan two) { return two.size() == 2 && two[0] == kAck && two[1] == kAck; }

std::uint64_t TotalOf(const std::vector<AddressRange>& passes)
{
    std::uint64_t total = 0;
    for (const auto& p : passes) total += p.Size();
    return total;
}

std::string AttemptText(int attempt)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, std::string(RecorderText::ReadingDataAttempt).c_str(), attempt);
    return buf;
}

// Start, end and their difference in decimal, ending in CR LF. For example, a = 0 and b = 49152
// give "0  49152  49152".
std::string RangeLogLine(std::uint64_t a, std::uint64_t b)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%" PRIu64 "  %" PRIu64 "  %" PRIu64 "\r\n", a, b, b - a);
    return buf;
}

} // namespace

// Does nothing while scanning_. The range is the step count rounded up: a total of 10000 with a
// step of 4096 gives 3. It is capped at the largest int.
void CRecorderLink::OpenProgress(std::uint64_t total, std::size_t step)
{
    if (scanning_) return;
    IProgressPort& progress = link_.Progress();
    progress.Show();
    progress.SetStatus(std::string(RecorderText::ReadingData));
    const std::uint64_t steps = (total + step - 1) / step;
    progress.SetRange(0, static_cast<int>(std::min<std::uint64_t>(steps, 0x7FFFFFFF)));
    progress.SetStep(1);
    progress.SetPos(0);
}

// Resets the error, the retry and CRC counters and the cancel flag, and sets count to start. It
// then runs the checked transfer over the passes that TransferPasses builds from start and end
// within the geometry's address limit.
bool CRecorderLink::ReadData(std::uint64_t start, std::uint64_t end, IRecorderSink& sink, bool blockChecksums,
                             bool closeProgress, std::uint64_t& count)
{
    ClearError();
    readRetries_ = crcErrors_ = 0;
    cancelled_ = false;
    count = start;
    if (!RequireRecorderMode("ReadData")) return false;
    return TransferChecked(TransferPasses(start, end, Geometry().AddressLimit()), sink, blockChecksums,
                           closeProgress, count);
}

// Same reset as ReadData, but runs the plain transfer and reports no position.
bool CRecorderLink::ReadDataPlain(std::uint64_t start, std::uint64_t end, IRecorderSink& sink)
{
    ClearError();
    readRetries_ = crcErrors_ = 0;
    cancelled_ = false;
    if (!RequireRecorderMode("ReadDataPlain")) return false;
    return TransferPlain(TransferPasses(start, end, Geometry().AddressLimit()), sink);
}

// Runs the given passes without resetting the error or the counters. The checked path closes its
// progress at the end and discards the address it reached.
bool CRecorderLink::Transfer(const std::vector<AddressRange>& passes, IRecorderSink& sink, bool checked)
{
    std::uint64_t reached = 0;
    if (checked) return TransferChecked(passes, sink, true, true, reached);
    return TransferPlain(passes, sink);
}

// Reads each pass in blocks of blockBytes_, each sent with a CRC. A block is requested up to
// kAttempts times and goes to the sink only once its CRC matches, so the sink never holds a
// damaged or partial block. count moves to a block's end only after the block is stored, so on
// failure it marks where the good data stop.
bool CRecorderLink::TransferChecked(const std::vector<AddressRange>& passes, IRecorderSink& sink,
                                    bool blockChecksums, bool closeProgress, std::uint64_t& count)
{
    (void)blockChecksums; // the block CRC is always checked: see below
    const std::uint64_t total = TotalOf(passes);
    // An empty range succeeds, with nothing written and no progress shown.
    if (total == 0) return true;
    const std::size_t block = blockBytes_;
    IProgressPort& progress = link_.Progress();
    CWorkerPause pause(link_);
    // Progress appears only when there is at least one full block and no scan is running.
    const bool withProgress = total >= block && !scanning_;
    if (withProgress) OpenProgress(total, block);
    auto failAndClose = [&](int id, std::string text) {
        Fail(id, std::move(text));
        if (withProgress) progress.Close();
        return false;
    };

    // Floored at 1 so the wait calculation below never divides by zero.
    const std::uint32_t baud = std::max<std::uint32_t>(1, link_.BaudRate());
    std::vector<std::uint8_t> buffer(block + 2);
    for (const AddressRange& pass : passes) {
        for (std::uint64_t a = pass.start; a < pass.end;) {
            // The last block of a pass is cut at pass.end: a pass of 0..5000 with 4096-byte blocks
            // reads 0..4096, then 4096..5000.
            const std::uint64_t b = std::min<std::uint64_t>(a + block, pass.end);
            const std::size_t n = static_cast<std::size_t>(b - a);
            const MutableByteSpan reply = MutableByteSpan(buffer).first(n + 2);
            int errorId = CommError::None;
            std::string_view errorText;
            bool arrived = false;
            for (int attempt = 0; attempt < kAttempts && !arrived; ++attempt) {
                // A cancel returns without calling Fail and without closing the progress window.
                if (cancelled_) return false;
                // Leftover bytes from an earlier broken reply are discarded before each request.
                link_.PurgeRx();
                const auto command = RangeCommand(cmd::ReadDataCrc, a, b);
                std::size_t written = 0;
                // A write failure ends the transfer at once; only read and CRC failures are
                // retried.
                if (!link_.Write(command, written) || written != command.size())
                    return failAndClose(RecorderError::UnableToWriteBuffer,
                                        std::string(RecorderText::UnableToWriteBuffer));
                std::array<std::uint8_t, 2> ack{};
                std::size_t got = 0;
                bool readFailed = true;
                // The reply is checked in order: the ack, then n data bytes plus two CRC bytes,
                // then the closing ack. The first step that fails picks the error kept for the
                // final report.
                if (!ReadExact(ack, got)) {
                    errorId = RecorderError::UnableToReadBuffer, errorText = RecorderText::UnableToReadBuffer;
                } else if (got != 2 || !IsAck(ack)) {
                    errorId = CommError::AcknowledgeNotReceived, errorText = CommText::AcknowledgeNotReceived;
                } else if (!ReadExact(reply, got)) {
                    errorId = RecorderError::UnableToReadBuffer, errorText = RecorderText::UnableToReadBuffer;
                } else if (got != reply.size()) {
                    errorId = RecorderError::DataReadFailed, errorText = RecorderText::DataReadFailed;
                } else if (!ReadExact(ack, got)) {
                    errorId = RecorderError::UnableToReadBuffer, errorText = RecorderText::UnableToReadBuffer;
                } else if (got != 2 || !IsAck(ack)) {
                    errorId = CommError::AcknowledgeNotReceived, errorText = CommText::AcknowledgeNotReceived;
                } else {
                    readFailed = false;
                    // The instrument sends the CRC with every block; it is
                    // checked even when block checksums were not asked for, so
                    // that a damaged block is never taken for data.
                    if (Crc16Xmodem(reply.first(n)) == GetU16(reply, n)) {
                        arrived = true;
                    } else {
                        ++crcErrors_;
                        errorId = RecorderError::CrcDiffers, errorText = RecorderText::CrcDiffers;
                    }
                }
                if (readFailed) ++readRetries_;
                if (arrived) break;
                if (!scanning_ && progress.IsShown()) progress.SetStatus(AttemptText(attempt));
                if (attempt + 1 < kAttempts) {
                    // Let the rest of a broken reply pass before asking again.
                    const std::uint64_t replyMs = (n + 6) * 10000ull / baud;
                    Wait(static_cast<std::uint32_t>(std::max<std::uint64_t>(kRetryWaitMs, replyMs)));
                }
            }
            if (!arrived) return failAndClose(errorId, std::string(errorText));
            if (!sink.Append(reply.first(n)))
                return failAndClose(RecorderError::UnableToWriteBuffer, std::string(RecorderText::UnableToWriteBuffer));
            a = b;
            count = b;
            if (withProgress) {
                progress.StepIt();
                // CheckCancel is consulted only when progress is shown; if it stops the transfer,
                // the call returns false without calling Fail.
                if (CheckCancel()) return false;
            }
        }
    }
    // No pause around the full bar: two idle seconds per transfer cost more
    // line time than the whole of a small file.
    if (withProgress) {
        progress.SetPos(static_cast<int>(std::min<std::uint64_t>((total + block - 1) / block, 0x7FFFFFFF)));
        if (closeProgress) progress.Close();
    }
    return true;
}

// Reads each pass in commands of up to kPlainChunkBytes, with no CRC and no retry. Each command is
// answered by an ack, the data in pieces of up to kPlainPieceBytes, and a closing ack. passes is
// taken by value so that its first start can be moved down for alignment.
bool CRecorderLink::TransferPlain(std::vector<AddressRange> passes, IRecorderSink& sink)
{
    const std::uint64_t total = TotalOf(passes);
    if (total == 0) return true;
    std::uint64_t skip = 0;
    if (!Geometry().cardRecorder) {
        // Without a card, the first read starts at the 1 KB boundary at or below the start: a
        // start of 5000 gives a skip of 904, so reading begins at 4096.
        skip = passes.front().start % kPlainAlignment;
        passes.front().start -= skip;
    }
    IProgressPort& progress = link_.Progress();
    CWorkerPause pause(link_);
    const bool withProgress = total >= kPlainPieceBytes && !scanning_;
    if (withProgress) OpenProgress(total, kPlainPieceBytes);
    // The log gathers the whole range, then each command's range and its bytes in hex. It is
    // appended to the acknowledgement error text so that the exchange can be seen.
    std::string log = RangeLogLine(passes.front().start, passes.back().end);
    auto failAndClose = [&](int id, std::string text) {
        Fail(id, std::move(text));
        if (withProgress) progress.Close();
        return false;
    };
    // Logs how many ack bytes arrived and, if there were two, their value read as one 16-bit
    // number, then fails with the whole log.
    auto ackFailure = [&](std::size_t got, ByteSpan two) {
        char line[64];
        std::snprintf(line, sizeof line, " - %d  %d\r\n", static_cast<int>(got),
                      got == 2 ? static_cast<int>(GetU16(two, 0)) : 0);
        log += line;
        return failAndClose(CommError::AcknowledgeNotReceived,
                            std::string(CommText::AcknowledgeNotReceived) + "\r\n" + log);
    };
    // Bytes before the requested start (the alignment) are dropped.
    auto deliver = [&](ByteSpan piece) {
        // skip is used up across pieces: with a skip of 904, the first 4096-byte piece delivers
        // its last 3192 bytes and later pieces deliver all of theirs.
        const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(skip, piece.size()));
        skip -= drop;
        return sink.Append(piece.subspan(drop));
    };

    std::vector<std::uint8_t> piece(kPlainPieceBytes);
    for (const AddressRange& pass : passes) {
        for (std::uint64_t a = pass.start; a < pass.end;) {
            // A pass of 0..100000 becomes the commands 0..49152, 49152..98304 and 98304..100000.
            const std::uint64_t b = std::min(a + kPlainChunkBytes, pass.end);
            log += RangeLogLine(a, b);
            link_.PurgeRx();
            const auto command = RangeCommand(cmd::ReadData, a, b);
            char bytesLine[96];
            std::snprintf(bytesLine, sizeof bytesLine, "%x %x %x %x %x %x %x %x %x %x\r\n", command[0], command[1],
                          command[2], command[3], command[4], command[5], command[6], command[7], command[8],
                          command[9]);
            log += bytesLine;
            std::size_t written = 0;
            if (!link_.Write(command, written) || written != command.size())
                return failAndClose(RecorderError::UnableToWriteBuffer, std::string(RecorderText::UnableToWriteBuffer));
            std::array<std::uint8_t, 2> ack{};
            std::size_t got = 0;
            if (!ReadExact(ack, got))
                return failAndClose(RecorderError::UnableToReadBuffer, std::string(RecorderText::UnableToReadBuffer));
            if (got != 2 || !IsAck(ack)) return ackFailure(got, ack);
            // The data for one command are read in pieces as they arrive, so a full chunk of 49152
            // bytes takes 12 reads of 4096 bytes.
            for (std::uint64_t left = b - a; left > 0;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPlainPieceBytes));
                const MutableByteSpan p = MutableByteSpan(piece).first(n);
                if (!ReadExact(p, got))
                    return failAndClose(RecorderError::UnableToReadBuffer,
                                        std::string(RecorderText::UnableToReadBuffer));
                if (got != n)
                    return failAndClose(RecorderError::DataReadFailed, std::string(RecorderText::DataReadFailed));
                if (!deliver(p))
                    return failAndClose(RecorderError::UnableToWriteBuffer,
                                        std::string(RecorderText::UnableToWriteBuffer));
                left -= n;
                if (withProgress) {
                    progress.StepIt();
                    if (CheckCancel()) return false;
                }
            }
            if (!ReadExact(ack, got))
                return failAndClose(RecorderError::UnableToReadBuffer, std::string(RecorderText::UnableToReadBuffer));
            if (got != 2 || !IsAck(ack)) return ackFailure(got, ack);
            a = b;
        }
    }
    if (withProgress) {
        progress.SetPos(static_cast<int>(std::min<std::uint64_t>((total + kPlainPieceBytes - 1) / kPlainPieceBytes,
                                                                 0x7FFFFFFF)));
        // Unlike the checked transfer, this one always closes the progress window it opened.
        progress.Close();
    }
    return true;
}

} // namespace kestra
