/*
 * Draws a text progress bar with the status text on standard error, but only when that stream is a
 * terminal and Show has been called. The line is redrawn only when the whole percent changes.
 * Message and Ask first end any open bar line and then hand over to the CTerminalProgress, so
 * their text never lands in the middle of the bar.
 */
#include "cli/RecorderProgressBar.h"

#include <algorithm>
#include <unistd.h>

namespace kestra::cli {

namespace {
constexpr int kBarWidth = 30;
}

CProgressBar::CProgressBar(CTerminalProgress& terminal, std::ostream& err)
    : terminal_(terminal), err_(err), tty_(isatty(STDERR_FILENO) != 0)
{
}

CProgressBar::~CProgressBar() { Close(); }

// Ending the line and resetting drawnPercent_ means a later Show and SetPos draw a fresh bar on
// its own line.
void CProgressBar::Close()
{
    if (lineOpen_) err_ << '\n' << std::flush;
    lineOpen_ = false;
    shown_ = false;
    drawnPercent_ = -1;
}

void CProgressBar::SetStatus(const std::string& text)
{
    status_ = ForTerminal(text);
    std::replace(status_.begin(), status_.end(), '\n', ' ');
    // Forgetting the drawn percent forces a redraw, so new status text shows up even if the
    // percent is unchanged.
    drawnPercent_ = -1;
    Draw();
}

void CProgressBar::SetRange(int lower, int upper)
{
    lower_ = lower;
    upper_ = std::max(lower, upper);
    pos_ = lower;
}

void CProgressBar::SetPos(int pos)
{
    pos_ = std::clamp(pos, lower_, upper_);
    Draw();
}

void CProgressBar::Draw()
{
    if (!tty_ || !shown_) return;
    const int span = upper_ - lower_;
    // The product is taken in 64 bits so large ranges do not overflow. For example, a range of 0
    // to 2000 at position 500 gives 25 percent, which fills 30 * 25 / 100 = 7 cells.
    const int percent = span > 0 ? static_cast<int>(100LL * (pos_ - lower_) / span) : 0;
    if (percent == drawnPercent_) return; // redraw only what changed
    drawnPercent_ = percent;
    const int filled = kBarWidth * percent / 100;
    // The carriage return and the clear-to-end-of-line sequence make each draw overwrite the
    // previous bar in place.
    err_ << "\r\033[K[" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') << "] " << percent << "% " << status_
         << std::flush;
    lineOpen_ = true;
}

void CProgressBar::Message(const std::string& text)
{
    Close();
    terminal_.Message(text);
}

bool CProgressBar::Ask(const std::string& question)
{
    if (lineOpen_) err_ << '\n';
    lineOpen_ = false;
    drawnPercent_ = -1;
    return terminal_.Ask(question);
}

} // namespace kestra::cli
