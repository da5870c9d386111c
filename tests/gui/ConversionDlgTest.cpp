// The conversion window driven through its controls: two recordings added,
// converted on the worker threads, an output viewed; the output format
// choice; and the analog inputs dialog's values.

#include "gui/dialogs/AnalogInputsDlg.h"
#include "gui/dialogs/ConversionDlg.h"
#include "sim/SimDataFile.h"

#include <QComboBox>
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

QString WriteRecording(const QString& folder, const char* name, double minutes)
{
    sim::DataFileRequest wanted;
    wanted.minutes = minutes;
    wanted.name = name;
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!sim::MakeDataFile(wanted, bytes, error)) return {};
    const QString path = folder + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".kst");
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return {};
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path;
}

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
        c.openFile = [this](const QString& path) {
            opened_ << path;
            return true;
        };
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
        if (!dlg.ConvertButton()->isEnabled()) return false;
        QTest::mouseClick(dlg.ConvertButton(), Qt::LeftButton);
        return finished.wait(20000) || finished.count() == 1;
    }

private slots:
    void init()
    {
        opened_.clear();
        messages_.clear();
    }

    void addTwoFilesConvertAndView()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString a = WriteRecording(dir.path(), "RUNA", 2);
        const QString b = WriteRecording(dir.path(), "RUNB", 1);
        QVERIFY(!a.isEmpty() && !b.isEmpty());

        CConversionDlg dlg(Context());
        dlg.show();
        dlg.AddFiles({a, b});
        QCOMPARE(dlg.InputList()->topLevelItemCount(), 2);
        QCOMPARE(dlg.InputList()->topLevelItem(0)->text(0), QStringLiteral("RUNA.kst"));
        QCOMPARE(dlg.InputList()->topLevelItem(1)->text(3), QString::number(QFileInfo(b).size()));
        QVERIFY(!dlg.InputList()->topLevelItem(0)->text(1).isEmpty());
        QVERIFY(!dlg.ConvertButton()->isEnabled()); // nothing selected yet

        QVERIFY(ConvertAll(dlg));
        QVERIFY(!dlg.Busy());
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(QLatin1Char('\n'))));
        QCOMPARE(dlg.ConvertedList()->topLevelItemCount(), 2);
        QCOMPARE(dlg.FileProgress(0)->value(), 100);
        QCOMPARE(dlg.FileProgress(1)->value(), 100);
        for (const char* name : {"RUNA.hdr", "RUNA.dat", "RUNA.sen", "RUNA.ssl", "RUNB.hdr", "RUNB.dat"})
            QVERIFY2(QFileInfo::exists(dir.filePath(QLatin1String(name))), name);

        // The last converted file is selected; its outputs are offered.
        QTreeWidgetItem* runA = dlg.ConvertedList()->findItems(QStringLiteral("RUNA.hdr"), Qt::MatchExactly).value(0);
        QVERIFY(runA != nullptr);
        QTest::mouseClick(dlg.ConvertedList()->viewport(), Qt::LeftButton, {},
                          dlg.ConvertedList()->visualItemRect(runA).center());
        QVERIFY(runA->isSelected());
        QVERIFY(Row(dlg.ViewChoice(), QStringLiteral("Header (.hdr)")) >= 0);
        QVERIFY(Row(dlg.ViewChoice(), QStringLiteral("System state (.ssl)")) >= 0);
        dlg.ViewChoice()->setCurrentIndex(Row(dlg.ViewChoice(), QStringLiteral("Velocity (.dat)")));
        QTest::mouseClick(dlg.ViewButton(), Qt::LeftButton);
        QCOMPARE(opened_, QStringList{dir.filePath(QStringLiteral("RUNA.dat"))});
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
        dlg.AddFiles({notes, dir.filePath(QStringLiteral("missing.kst"))});
        QCOMPARE(dlg.InputList()->topLevelItemCount(), 0);
        QCOMPARE(messages_.size(), 2);
        QCOMPARE(messages_[0], notes + QStringLiteral("\rFile not found or invalid file type."));
    }

    void analogInputsDialogReturnsWhatWasTyped()
    {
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
        row.conversion->setCurrentIndex(1);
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
