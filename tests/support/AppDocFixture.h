#pragma once
// A document on a scripted user interface and an in-memory settings store,
// talking to a simulated instrument that stays alive between commands.

#include "AppSimInstrument.h"
#include "ScriptedUi.h"
#include "app/DeployDoc.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace kestra::test {

class AppDocFixture : public ::testing::Test
{
protected:
    // `preset` names the simulated instrument; the link runs at its rate.
    void MakeDocument(const std::string& preset = "kestra", app::CCmdLineInfo cmdLine = {});
    void TearDown() override;

    // Puts the simulated instrument into a measurement of `kind` and leaves it measuring.
    void StartInstrumentMeasuring(int kind);
    protocol::Mode InstrumentMode();

    std::filesystem::path TempDir();

    // The document's clock, when set before MakeDocument (null: the system clock).
    IClock* clock = nullptr;
    std::unique_ptr<AppSimInstrument> sim;
    ScriptedUi ui;
    app::CMemorySettingsStore store;
    std::unique_ptr<app::CDeployDoc> doc;
    std::filesystem::path tempDir;
    // An unsaved document writes its deployment log in the working folder:
    // the tests run in their own temporary folder.
    std::filesystem::path formerWorkingDir;
};

} // namespace kestra::test
