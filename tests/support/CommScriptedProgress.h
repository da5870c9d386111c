#pragma once
// A progress window for link tests: records what the link shows, presses
// Cancel at a chosen pump and answers questions from a script.

#include "link/ProgressPort.h"

#include <atomic>
#include <string>
#include <vector>

namespace kestra::test {

class CommScriptedProgress final : public IProgressPort
{
public:
    bool IsShown() const override { return shown; }
    void Show() override { shown = true; }
    void Close() override { shown = false; }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetRange(int lower, int upper) override { low = lower, high = upper; }
    void SetStep(int step) override { this->step = step; }
    void SetPos(int p) override { pos = p; }
    void StepIt() override { pos += step; }
    void Pump() override { ++pumps; }
    bool TakeCancelPress() override
    {
        if (cancelAtPump < 0 || pumps < cancelAtPump) return false;
        cancelAtPump = -1;
        return true;
    }
    void Message(const std::string& text) override { messages.push_back(text); }
    bool Ask(const std::string& question) override
    {
        questions.push_back(question);
        return answerYes;
    }

    // The first status that starts with `prefix`, or empty.
    std::string StatusStartingWith(const std::string& prefix) const;

    bool shown = false;
    int low = 0, high = 0, step = 1, pos = 0;
    int pumps = 0;
    int cancelAtPump = -1; // press Cancel once this many pumps have run
    bool answerYes = true;
    std::vector<std::string> statuses, messages, questions;
};

} // namespace kestra::test
