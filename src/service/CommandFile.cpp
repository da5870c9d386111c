/*
 * Each call to Next fills a fresh step from the open file, in the form KindOf chose at Open. When
 * the stream runs out, the player closes itself, so Playing turns false and further Next calls
 * return false.
 */
#include "service/CommandFile.h"

#include "files/Utf8Path.h"
#include "service/TerminalTexts.h"

#include <filesystem>

namespace kestra {

namespace {

void DropLineEnd(std::string& line)
{
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
}

} // namespace

CCommandFilePlayer::Kind CCommandFilePlayer::KindOf(const std::string& path, bool binaryMode)
{
    const auto at = path.find(".txt");
    // The match is on ".txt" anywhere after the first character, so "a.txt.bak" plays as lines but
    // ".txt" alone does not.
    if (at != std::string::npos && at > 0) return Kind::Lines;
    return binaryMode ? Kind::Raw : Kind::FirstLine;
}

bool CCommandFilePlayer::Open(const std::string& path, bool binaryMode)
{
    // Closing first also clears the stream flags, so a player can be reopened after an earlier
    // file hit end of file.
    Close();
    kind_ = KindOf(path, binaryMode);
    // A folder opens as a stream that reads nothing: refused like a missing file.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(PathFromUtf8(path), ec)) return false;
    file_.open(PathFromUtf8(path), std::ios::binary);
    return file_.is_open();
}

void CCommandFilePlayer::Close()
{
    if (file_.is_open()) file_.close();
    file_.clear();
}

bool CCommandFilePlayer::Next(CommandStep& step)
{
    step = CommandStep{};
    if (!file_.is_open()) return false;
    switch (kind_) {
    case Kind::Lines: {
        std::string line;
        if (!std::getline(file_, line)) break;
        // Stripping CR as well stops a CR LF file from sending CR CR LF.
        DropLineEnd(line);
        step.text = line + "\r\n";
        step.waitAfterMs = terminal::LineFileGapMs;
        return true;
    }
    case Kind::FirstLine: {
        std::string line;
        // The read result is ignored, so an empty file still yields one step with empty text.
        std::getline(file_, line);
        DropLineEnd(line);
        step.text = line;
        Close(); // one line only
        return true;
    }
    case Kind::Raw: {
        step.commandText = false;
        step.raw.resize(kRawChunk);
        file_.read(reinterpret_cast<char*>(step.raw.data()), static_cast<std::streamsize>(step.raw.size()));
        // gcount holds the short length of the final chunk; a read of zero bytes ends the file.
        step.raw.resize(static_cast<std::size_t>(file_.gcount()));
        if (!step.raw.empty()) return true;
        break;
    }
    }
    Close();
    return false;
}

} // namespace kestra
