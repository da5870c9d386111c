#pragma once
// A document on a scripted user interface and an in-memory settings store,
// talking to a simulated instrument that stays alive between commands.

#include "AppSimInstrument.h"
#include "ScriptedUi.h"
#include "SimSpeedClock.h"
#include "app/DeployDoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace kestra::test {

class AppDocFixture : public ::testing::Test
{
protected:
    // `preset` names the simulated instrument; the link runs at its rate.
    void MakeDocument(const std::string& preset = "kestra", app::CCmdLineInfo cmdLine = {});
    void TearDown() override;

    // Calls `poll` every few milliseconds for `seconds` of the simulated
    // instrument's time, or until it returns false.
    void ForSimSeconds(double seconds, const std::function<bool()>& poll);

    // Puts the simulated instrument into a measurement of `kind` and leaves it measuring.
    void StartInstrumentMeasuring(int kind);
    protocol::Mode InstrumentMode();

    std::filesystem::path TempDir();

    // Simulated seconds per wall-clock second for the next MakeDocument:
    // tests that wait on the instrument's samples or motion run it faster.
    double simSpeed = 1.0;
    // A clock of the test's own for the document, when set before MakeDocument
    // (it takes the place of the instrument-paced one below).
    IClock* documentClock = nullptr;
    std::unique_ptr<AppSimInstrument> sim;
    // The document's clock: its fixed waits keep pace with the instrument.
    std::unique_ptr<SimSpeedClock> clock;
    ScriptedUi ui;
    app::CMemorySettingsStore store;
    std::unique_ptr<app::CDeployDoc> doc;
    std::filesystem::path tempDir;
    // An unsaved document writes its deployment log in the working folder:
    // the tests run in their own temporary folder.
    std::filesystem::path formerWorkingDir;
};

} // namespace kestra::test
