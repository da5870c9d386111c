#pragma once
// A terminal command file, played step by step so that the caller decides
// how to wait between steps (a timer in the window, a sleep in the tool).
// A name with ".txt" in it is sent line by line, each line with CR LF and a
// pause after it; any other file goes to the line unchanged in binary mode,
// and otherwise only its first line is sent.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kestra {

struct CommandStep {
    bool commandText = true;        // a command line (hex commands apply), else raw bytes
    std::string text;               // the command line
    std::vector<std::uint8_t> raw;  // the raw bytes
    std::uint32_t waitAfterMs = 0;
};

class CCommandFilePlayer
{
public:
    enum class Kind { Lines, Raw, FirstLine };
    static constexpr std::size_t kRawChunk = 256; // short writes keep a slow line from stalling the caller

    static Kind KindOf(const std::string& path, bool binaryMode);

    // False when the file cannot be opened or is not a file.
    bool Open(const std::string& path, bool binaryMode);
    // The next step; false when the file is done.
    bool Next(CommandStep& step);
    void Close();
    bool Playing() const { return file_.is_open(); }

private:
    std::ifstream file_;
    Kind kind_ = Kind::Lines;
};

} // namespace kestra
