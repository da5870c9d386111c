#pragma once
// The communication log: the text lines the link sends, appended to
// "Comm.Log" (or "Comm%2.2d.log" for the later running copies) in the current
// folder, opened at the first line of the run and kept open.

#include <cstdio>
#include <filesystem>
#include <string>

namespace kestra::app {

class CCommLog
{
public:
    CCommLog() = default;
    ~CCommLog();
    CCommLog(const CCommLog&) = delete;
    CCommLog& operator=(const CCommLog&) = delete;

    void SetPath(std::filesystem::path path) { path_ = std::move(path); }
    const std::filesystem::path& Path() const { return path_; }

    // Appends `line`; false with "<name>\rUnable to open file." when the file
    // cannot be opened.
    bool Append(const std::string& line, std::string& message);

private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

// The line written for a text: with `timeStamped`, CRs become blanks (unless
// the text begins with one) and the line is "<time> - <text>\r\n"; otherwise
// the text as it came.
std::string CommLogLine(const std::string& text, bool timeStamped, const std::string& timeText);

} // namespace kestra::app
