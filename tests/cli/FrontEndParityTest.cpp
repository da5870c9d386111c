// The command-line tool and the document reach the instrument through the
// same session and the same recorder flow: a retrieval and a dump report the
// same text from both, and a measuring instrument is stopped only when the
// user says so, whichever front end asks.
#include "app/AppTexts.h"
#include "app/DataRetrieval.h"
#include "app/DataRetrievalTexts.h"
#include "cli/CliLink.h"
#include "cli/RecorderCommand.h"
#include "link/ProtocolConstants.h"
#include "support/AppDocFixture.h"
#include "support/RecorderSimHost.h"
#include "support/RecorderTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

namespace kestra::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFileStart = protocol::kRecorderDataStart;
constexpr std::size_t kFileBytes = 3 * 4096 + 50;

LinkOptions Sim()
{
    LinkOptions link;
    link.port = "sim:";
    return link;
}

class FrontEndParity : public test::AppDocFixture
{
protected:
    void SetUp() override
    {
        MakeDocument();
        sim->WithEngine([](sim::SimEngine& e) {
            test::PutRecorderFile(e, {0, "PARITY", 0, protocol::kFatTypeKestraData << protocol::kFatTypeShift,
                                      kFileStart, static_cast<std::uint32_t>(kFileStart + kFileBytes),
                                      test::RecorderPattern(kFileBytes, 5), ""});
        });
    }

    // The document's retrieval window, without widgets: the flow it is handed.
    std::string DocumentReport(const std::function<app::RetrievalOutcome(app::CDataRetrieval&)>& run)
    {
        std::string report;
        ui.onRetrievalDialog = [&](CZorvComm& link, const app::RetrievalSettings& settings) {
            app::CDataRetrieval flow(link, settings);
            report = run(flow).report;
            return std::nullopt;
        };
        doc->OnRecorderDataRetrieval();
        return report;
    }
};

// Both front ends write the same path (one after the other), so the reports
// must be equal to the letter.
TEST_F(FrontEndParity, RetrievalAndDumpReportTheSameText)
{
    const std::string path = (TempDir() / "parity.kst").string();
    struct Case {
        const char* name;
        std::function<app::RetrievalOutcome(app::CDataRetrieval&)> document;
        std::function<int(std::ostream&, std::ostream&)> cli;
    } const cases[] = {
        {"retrieval",
         [&](app::CDataRetrieval& flow) {
             flow.ReadDirectory();
             app::RetrievalRequest r;
             r.index = 0;
             r.path = path;
             return flow.Retrieve(r);
         },
         [&](std::ostream& out, std::ostream& err) {
             RecorderOptions o;
             o.index = 0;
             o.out = path;
             o.yes = true;
             return RunRecorderDownload(Sim(), o, out, err);
         }},
        {"dump",
         [&](app::CDataRetrieval& flow) {
             app::DumpRequest r;
             r.path = path;
             r.amountKb = 8;
             return flow.Dump(r);
         },
         [&](std::ostream& out, std::ostream& err) {
             RecorderOptions o;
             o.out = path;
             o.amountKb = 8;
             return RunRecorderDump(Sim(), o, out, err);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = DocumentReport(c.document);
        ASSERT_EQ(report.rfind(app::text::DataSavedInFile, 0), 0u) << report;
        const std::vector<std::uint8_t> documentBytes = test::ReadRecorderTestFile(path);
        fs::remove(path);

        std::ostringstream out, err;
        ASSERT_EQ(c.cli(out, err), kExitOk) << err.str();
        EXPECT_EQ(out.str(), ForTerminal(report) + "\n");
        // Checked reads on both sides: the same bytes, the same header mark.
        EXPECT_EQ(test::ReadRecorderTestFile(path), documentBytes);
        fs::remove(path);
    }
}

TEST_F(FrontEndParity, AMeasuringInstrumentIsStoppedOnlyWhenTheUserSaysSo)
{
    struct Case {
        const char* name;
        std::function<bool()> enter; // true: the front end reached command mode
        protocol::Mode after;
    } const cases[] = {
        {"document, No", [&] { return doc->EnterCommandMode(true, false); }, protocol::Mode::Measurement},
        // Without a terminal the tool's answer is No.
        {"command-line tool",
         [&] {
             std::ostringstream out, err;
             const int rc = RunRecorderList(Sim(), out, err);
             EXPECT_NE(err.str().find("The instrument is collecting data."), std::string::npos) << err.str();
             return rc == kExitOk;
         },
         protocol::Mode::Measurement},
        {"document, Yes",
         [&] {
             ui.AnswerWhen(app::text::StopCollectionQuestion, app::Answer::Yes);
             const bool entered = doc->EnterCommandMode(true, false);
             doc->DisconnectInstrument();
             return entered;
         },
         protocol::Mode::Command},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (InstrumentMode() != protocol::Mode::Measurement) StartInstrumentMeasuring(protocol::kind::SerialOutput);
        const bool entered = c.enter();
        EXPECT_EQ(entered, c.after == protocol::Mode::Command);
        EXPECT_EQ(InstrumentMode(), c.after);
    }
}

} // namespace
} // namespace kestra::cli
