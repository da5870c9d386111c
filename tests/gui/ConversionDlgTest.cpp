// The conversion window driven through its controls: two recordings added,
// converted on the worker threads, an output viewed; the output format
// choice; and the analog inputs dialog's values.

#include "gui/dialogs/AnalogInputsDlg.h"
#include "gui/dialogs/ConversionDlg.h"
#include "sim/SimDataFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace kestra;
using namespace kestra::gui;

namespace {

// Tests CConversionDlg on recordings made by sim::MakeDataFile and written as .kst files into
// temporary folders. It covers adding files, converting, viewing an output, refusing clashing
// output names, cancelling, locking the time span during a run, NetCDF output and unreadable
// inputs, and also the values returned by CAnalogInputsDlg. Context() gives each dialog two jobs
// and hooks that record opened paths and asked texts in members, which init clears before every
// test. ConvertAll clicks the selectAll button and then Convert, and waits up to 20 s for
// ConversionsFinished. WriteRecording returns an empty path on failure, which each test checks.
QString WriteRecording(const QString& folder, const char* name, double minutes)
{
    sim::DataFileRequest wanted;
    wanted.minutes = minutes;
    wanted.name = name;
    std::vector<std::uint8_t> bytes;
    std::string error;
    // An empty path tells the caller the recording could not be made or written.
    if (!sim::MakeDataFile(wanted, bytes, error)) return {};
    const QString path = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".kst");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return {};
    // The file is closed when `out` goes out of scope, so the bytes are on disk before the
    // returned path is used.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

// Returns -1 when the text is not offered, so callers check for >= 0.
int Row(QComboBox* box, const QString& text) { return box->findText(text); }

} // namespace

class ConversionDlgTest : public QObject
{
    Q_OBJECT

private:
    QStringList opened_;
    QStringList messages_;

    ConversionDlgContext Context()
    {
        ConversionDlgContext c;
        c.jobs = 2;
        // Each view request is recorded and reported as opened.
        c.openFile = [this](const QString& path) {
            opened_ << path;
            return true;
        };
        // Every text passed to ask is recorded and answered false, so messages_ holds both errors
        // and questions.
        c.ask = [this](const QString& text, bool) {
            messages_ << text;
            return false;
        };
        return c;
    }

    // Selects every input and converts; true when the run ended.
    bool ConvertAll(CConversionDlg& dlg)
    {
        QSignalSpy finished(&dlg, &CConversionDlg::ConversionsFinished);
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("selectAll")), Qt::LeftButton);
        // With nothing selected Convert stays disabled, and the run counts as not ended.
        if (!dlg.ConvertButton()->isEnabled()) return false;
        QTest::mouseClick(dlg.ConvertButton(), Qt::LeftButton);
        // wait misses a signal sent before it was called, so a count of one also counts as
        // finished.
        return finished.wait(20000) || finished.count() == 1;
    }

private slots:
    void init()
    {
        // The members outlive each test, so they are cleared before every one.
        opened_.clear();
        messages_.clear();
    }

    void addTwoFilesConvertAndView()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Two recordings of 2 and 1 minutes in one folder, so their outputs land side by side.
        const QString a = WriteRecording(dir.path(), "RUNA", 2);
        const QString b = WriteRecording(dir.path(), "RUNB", 1);
        QVERIFY(!a.isEmpty() && !b.isEmpty());

        CConversionDlg dlg(Context());
        dlg.show();
        dlg.AddFiles({a, b});
        QCOMPARE(dlg.InputList()->topLevelItemCount(), 2);
        QCOMPARE(dlg.InputList()->topLevelItem(0)->text(0), QStringLiteral("RUNA.kst"));
        // Column 3 is the file size in bytes, and column 1 must not be empty.
        QCOMPARE(dlg.InputList()->topLevelItem(1)->text(3), QString::number(QFileInfo(b).size()));
        QVERIFY(!dlg.InputList()->topLevelItem(0)->text(1).isEmpty());
        QVERIFY(!dlg.ConvertButton()->isEnabled()); // nothing selected yet

        QVERIFY(ConvertAll(dlg));
        QVERIFY(!dlg.Busy());
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(QLatin1Char('\n'))));
        QCOMPARE(dlg.ConvertedList()->topLevelItemCount(), 2);
        QCOMPARE(dlg.FileProgress(0)->value(), 100);
        QCOMPARE(dlg.FileProgress(1)->value(), 100);
        // RUNA is checked for four outputs and RUNB for two.
        for (const char* name : {"RUNA.hdr", "RUNA.dat", "RUNA.sen", "RUNA.ssl", "RUNB.hdr", "RUNB.dat"})
            QVERIFY2(QFileInfo::exists(dir.filePath(QLatin1String(name))), name);

        // The last converted file is selected; its outputs are offered.
        QTreeWidgetItem* runA = dlg.ConvertedList()->findItems(QStringLiteral("RUNA.hdr"), Qt::MatchExactly).value(0);
        QVERIFY(runA != nullptr);
        // Clicking RUNA.hdr selects it and fills the view choice with its outputs. Viewing
        // Velocity (.dat) then passes that file's path to openFile.
        QTest::mouseClick(dlg.ConvertedList()->viewport(), Qt::LeftButton, {},
                          dlg.ConvertedList()->visualItemRect(runA).center());
        QVERIFY(runA->isSelected());
        QVERIFY(Row(dlg.ViewChoice(), QStringLiteral("Header (.hdr)")) >= 0);
        QVERIFY(Row(dlg.ViewChoice(), QStringLiteral("System state (.ssl)")) >= 0);
        dlg.ViewChoice()->setCurrentIndex(Row(dlg.ViewChoice(), QStringLiteral("Velocity (.dat)")));
        QTest::mouseClick(dlg.ViewButton(), Qt::LeftButton);
        QCOMPARE(opened_, QStringList{dir.filePath(QStringLiteral("RUNA.dat"))});
    }

    // Inputs whose outputs would share one base are refused before any is
    // converted: the same name from two folders saved in one, or a prefix
    // that makes two names equal.
    void outputsSharingABaseAreRefused()
    {
        QTemporaryDir dir;
        QDir(dir.path()).mkpath(QStringLiteral("a"));
        QDir(dir.path()).mkpath(QStringLiteral("b"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        const QString a = WriteRecording(dir.filePath(QStringLiteral("a")), "RUN", 1);
        const QString b = WriteRecording(dir.filePath(QStringLiteral("b")), "RUN", 1);
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        CConversionDlg dlg(Context());
        dlg.show();
        dlg.AddFiles({a, b});
        // Both inputs are named RUN, so with one output folder both would write out/RUN.*.
        dlg.FolderEdit()->setText(dir.filePath(QStringLiteral("out")));
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("selectAll")), Qt::LeftButton);
        QTest::mouseClick(dlg.ConvertButton(), Qt::LeftButton);
        QVERIFY(!dlg.Busy());
        QCOMPARE(messages_.size(), 1);
        const QString base = QDir::cleanPath(dir.filePath(QStringLiteral("out/RUN")));
        // The message names both inputs and the shared base in native separators, followed by a
        // carriage return and the advice.
        QCOMPARE(messages_[0], a + QStringLiteral(" and ") + b + QStringLiteral(" would both write ") +
                                   QDir::toNativeSeparators(base) +
                                   QStringLiteral(".*;\rconvert them into different folders or with a prefix or postfix."));
        // Nothing is written before the refusal, and nothing is listed as converted.
        QVERIFY(QDir(dir.filePath(QStringLiteral("out"))).isEmpty());
        QCOMPARE(dlg.ConvertedList()->topLevelItemCount(), 0);

        // Each into its own folder: both convert.
        messages_.clear();
        dlg.FolderEdit()->clear();
        QVERIFY(ConvertAll(dlg));
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(QLatin1Char('\n'))));
        QCOMPARE(dlg.ConvertedList()->topLevelItemCount(), 2);
    }

    // Cancel stops the run at the file being converted: files still
    // waiting are not taken, and their earlier outputs stay whole.
    void cancelLeavesWaitingFilesOutputsAlone()
    {
        QTemporaryDir dir;
        // BIG is 120 minutes long and jobs is 1, so Cancel arrives while BIG converts and the
        // other two are still waiting.
        const QString big = WriteRecording(dir.path(), "BIG", 120);
        QStringList inputs{big};
        for (const char* name : {"WAITA", "WAITB"}) inputs << WriteRecording(dir.path(), name, 1);
        for (const QString& in : inputs) QVERIFY(!in.isEmpty());
        // Outputs of an earlier run for the waiting files. WAITB.ssl is left out and must still be
        // absent afterwards.
        for (const char* name : {"WAITA.hdr", "WAITB.hdr", "WAITA.ssl"}) {
            QFile earlier(dir.filePath(QLatin1String(name)));
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier run\n");
        }
        ConversionDlgContext context = Context();
        context.jobs = 1;
        CConversionDlg dlg(std::move(context));
        dlg.show();
        dlg.AddFiles(inputs);
        QSignalSpy finished(&dlg, &CConversionDlg::ConversionsFinished);
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("selectAll")), Qt::LeftButton);
        QTest::mouseClick(dlg.ConvertButton(), Qt::LeftButton);
        QVERIFY(dlg.CancelButton()->isEnabled());
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
        QVERIFY(finished.wait(20000) || finished.count() == 1);
        QVERIFY(!dlg.Busy());
        for (const char* name : {"WAITA.hdr", "WAITB.hdr", "WAITA.ssl"}) {
            QFile earlier(dir.filePath(QLatin1String(name)));
            QVERIFY(earlier.open(QIODevice::ReadOnly));
            QCOMPARE(earlier.readAll(), QByteArray("earlier run\n"));
        }
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("WAITB.ssl"))));
        // Convert is enabled again once the run has ended.
        QVERIFY(dlg.ConvertButton()->isEnabled());
    }

    // The time span and the files of a run are fixed while it converts:
    // the summary shows the span the run was started with.
    void timeSpanAndSelectionAreLockedWhileConverting()
    {
        QTemporaryDir dir;
        const QString a = WriteRecording(dir.path(), "SPAN", 60);
        const QString b = WriteRecording(dir.path(), "OTHER", 1);
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        CConversionDlg dlg(Context());
        dlg.show();
        dlg.AddFiles({a, b});
        QTreeWidget* list = dlg.InputList();
        // Only the first file is selected, so only SPAN gets converted.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(0)).center());
        auto* span = dlg.findChild<QCheckBox*>(QStringLiteral("timeSpan"));
        auto* from = dlg.findChild<QDateTimeEdit*>(QStringLiteral("fromTime"));
        auto* to = dlg.findChild<QDateTimeEdit*>(QStringLiteral("toTime"));
        QVERIFY(span && from && to);
        QVERIFY(span->isEnabled());
        span->setChecked(true);
        QVERIFY(from->isEnabled() && to->isEnabled());
        const QDateTime start = from->dateTime();
        // The span is set to ten minutes, 600 seconds after the start shown.
        to->setDateTime(start.addSecs(600));

        QSignalSpy finished(&dlg, &CConversionDlg::ConversionsFinished);
        QTest::mouseClick(dlg.ConvertButton(), Qt::LeftButton);
        // During the run the span box and both times are disabled.
        QVERIFY(dlg.Busy());
        QVERIFY(!span->isEnabled());
        QVERIFY(!from->isEnabled());
        QVERIFY(!to->isEnabled());
        // A click on the other file changes nothing now.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(1)).center());
        QVERIFY(list->topLevelItem(0)->isSelected());
        QVERIFY(!list->topLevelItem(1)->isSelected());
        QVERIFY(finished.wait(20000) || finished.count() == 1);
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(QLatin1Char('\n'))));
        // After the run the span controls come back as they were before it.
        QVERIFY(span->isEnabled() && span->isChecked());
        QVERIFY(from->isEnabled() && to->isEnabled());
        QCOMPARE(dlg.ConvertedList()->topLevelItemCount(), 1);
        // The summary's column 1 is the span start in MM/dd/yyyy HH:mm:ss form, and column 2 must
        // not read N/A.
        QCOMPARE(dlg.ConvertedList()->topLevelItem(0)->text(1), start.toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")));
        QVERIFY(dlg.ConvertedList()->topLevelItem(0)->text(2) != QStringLiteral("N/A"));
    }

    void netCdfChoiceWritesOneFilePerInput()
    {
        QTemporaryDir dir;
        const QString a = WriteRecording(dir.path(), "NCA", 1);
        QVERIFY(!a.isEmpty());
        QDir(dir.path()).mkdir(QStringLiteral("out"));
        CConversionDlg dlg(Context());
        dlg.show();
        dlg.AddFiles({a});
        // Index 2 is the NetCDF choice, which writes one .nc per input and no .dat.
        dlg.FormatChoice()->setCurrentIndex(2);
        dlg.FolderEdit()->setText(dir.filePath(QStringLiteral("out")));
        QVERIFY(ConvertAll(dlg));
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(QLatin1Char('\n'))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("out/NCA.nc"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/NCA.dat"))));
        QVERIFY(Row(dlg.ViewChoice(), QStringLiteral("NetCDF (.nc)")) >= 0);
    }

    void aFileThatCannotBeOpenedIsReportedAndNotListed()
    {
        QTemporaryDir dir;
        const QString notes = dir.filePath(QStringLiteral("notes.kst"));
        QFile f(notes);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a recording\n");
        f.close();
        CConversionDlg dlg(Context());
        // One input is plain text with the .kst suffix and the other does not exist. Neither is
        // listed, and each gives its own message.
        dlg.AddFiles({notes, dir.filePath(QStringLiteral("missing.kst"))});
        QCOMPARE(dlg.InputList()->topLevelItemCount(), 0);
        QCOMPARE(messages_.size(), 2);
        QCOMPARE(messages_[0], notes + QStringLiteral("\rFile not found or invalid file type."));
    }

    void analogInputsDialogReturnsWhatWasTyped()
    {
        // Only the labels are set. The rest come from the Scalings defaults, which the checks on
        // input 0 show as 65535 and "0".
        CAnalogInputsDlg::Scalings start;
        start[0].label = "Analog In1";
        start[1].label = "Analog In2";
        CAnalogInputsDlg dlg(start);
        dlg.show();
        const auto& row = dlg.InputRow(1);
        row.unitMax->clear();
        QTest::keyClicks(row.unitMax, QStringLiteral("100"));
        row.offset->clear();
        QTest::keyClicks(row.offset, QStringLiteral("-0.5"));
        row.unit->clear();
        QTest::keyClicks(row.unit, QStringLiteral("%"));
        row.label->clear();
        QTest::keyClicks(row.label, QStringLiteral("Oxygen"));
        // The chosen index comes back as the text "1".
        row.conversion->setCurrentIndex(1);
        // Return accepts the dialog.
        QTest::keyClick(&dlg, Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const auto v = dlg.Values();
        QCOMPARE(v[1].unitMax, 100.0);
        QCOMPARE(v[1].offset, -0.5);
        QCOMPARE(v[1].unit, std::string("%"));
        QCOMPARE(v[1].label, std::string("Oxygen"));
        QCOMPARE(v[1].conversion, std::string("1"));
        QCOMPARE(v[0].unitMax, 65535.0); // the other input is left as it was
        QCOMPARE(v[0].conversion, std::string("0"));
        QCOMPARE(v[0].label, std::string("Analog In1"));
    }
};

QTEST_MAIN(ConversionDlgTest)
#include "ConversionDlgTest.moc"
