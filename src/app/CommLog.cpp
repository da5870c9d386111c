/*
 * Writes communication lines to a log file that is opened in append mode on the first Append, kept
 * open afterwards and closed by the destructor; CommLogLine builds each line.
 */
#include "app/CommLog.h"

#include "app/AppTexts.h"
#include "files/Utf8Path.h"

#include <algorithm>

namespace kestra::app {

CCommLog::~CCommLog()
{
    if (file_) std::fclose(file_);
}

bool CCommLog::Append(const std::string& line, std::string& message)
{
    if (file_ == nullptr) {
        // Keep what earlier runs wrote; a file with data gets a line feed first.
        file_ = OpenFileUtf8(Utf8FromPath(path_), "ab");
        // On failure file_ stays null, so the next Append tries to open the file again.
        if (file_ == nullptr) {
            message = path_.filename().string() + text::UnableToOpenFileSuffix;
            return false;
        }
        std::fseek(file_, 0, SEEK_END);
        if (std::ftell(file_) > 0) std::fputc('\n', file_);
    }
    std::fwrite(line.data(), 1, line.size(), file_);
    // Flushed after every line, so the file holds every line written so far.
    std::fflush(file_);
    return true;
}

std::string CommLogLine(const std::string& text, bool timeStamped, const std::string& timeText)
{
    if (!timeStamped) return text;
    std::string body = text;
    // With time text "t", "OK\r" becomes "t - OK \r\n".
    if (body.empty() || body[0] != '\r') std::replace(body.begin(), body.end(), '\r', ' ');
    return timeText + " - " + body + "\r\n";
}

} // namespace kestra::app
