#pragma once
// A command target that records the commands the main window sends and
// answers its questions from plain fields.

#include "gui/MainFrame.h"

#include <set>
#include <vector>

namespace kestra::gui::test {

class CFakeTarget final : public ICommandTarget
{
public:
    void OnCommand(int id) override { commands.push_back(id); }
    bool HasHandler(int id) const override { return unhandled.count(id) == 0; }
    app::CommandState EnableState() const override { return state; }
    bool LinkBusy() const override { return busy; }
    bool AutoStarted() const override { return autoStarted; }
    bool OnFrameClosing(const app::WindowPosition& position) override
    {
        closedAt = position;
        return true;
    }

    std::vector<int> commands;
    std::set<int> unhandled;
    app::CommandState state;
    bool busy = false;
    bool autoStarted = false;
    app::WindowPosition closedAt;
};

} // namespace kestra::gui::test
