// The help built beside the program: the guide with the command-line
// reference taken from the tool itself, the quick guide as a PDF, and the
// release notes from the changelog, each where the Help menu looks for it.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kProgramFolder = QStringLiteral(KESTRA_BINARY_DIR "/src/gui/");

} // namespace

class HelpFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void GuideHoldsEveryChapterAndEverySubCommand()
    {
        const QString html = QString::fromUtf8(ReadAll(kProgramFolder + QStringLiteral("Kestra.html")));
        QVERIFY2(!html.isEmpty(), "Kestra.html was not built beside the program");
        for (const char* chapter : {"Kestra user guide", "Quick start", "Planning a deployment",
                                    "Starting and stopping a deployment", "Live data",
                                    "Getting the data off the recorder", "Converting data files",
                                    "Servicing the instrument", "Settings and start-up",
                                    "The simulated instrument", "Quality control, statistics and the data viewer",
                                    "Command-line reference"})
            QVERIFY2(html.contains(QString::fromLatin1(chapter)), chapter);

        // Every sub-command the tool lists has its own section, nested ones too.
        QProcess cli;
        cli.start(QStringLiteral(KESTRA_BINARY_DIR "/src/cli/kestra"), {QStringLiteral("--help")});
        QVERIFY(cli.waitForFinished(20000));
        const QString top = QString::fromUtf8(cli.readAllStandardOutput());
        const QRegularExpression sub(QStringLiteral("\\n\\s+([a-z][a-z0-9-]*)\\s"));
        int listed = 0;
        for (auto it = sub.globalMatch(top.mid(top.indexOf(QStringLiteral("SUBCOMMANDS")))); it.hasNext();) {
            const QString name = it.next().captured(1);
            QVERIFY2(html.contains(QStringLiteral("kestra ") + name), qPrintable(name));
            ++listed;
        }
        QVERIFY(listed > 0);
        QVERIFY(html.contains(QStringLiteral("kestra recorder download")));
    }

    void QuickGuideIsAPdfTheHelpMenuFinds()
    {
        const QByteArray pdf = ReadAll(kProgramFolder + QStringLiteral("Kestra Quick Guide.pdf"));
        QVERIFY(pdf.startsWith("%PDF-"));
        QVERIFY(pdf.contains("/Type /Page"));
    }

    void ReleaseNotesAreTheChangelog()
    {
        const QByteArray notes = ReadAll(kProgramFolder + QStringLiteral("KestraReadMe.txt"));
        QVERIFY(!notes.isEmpty());
        QCOMPARE(notes, ReadAll(QStringLiteral(KESTRA_SOURCE_DIR "/CHANGELOG.md")));
    }
};

QTEST_GUILESS_MAIN(HelpFilesTest)
#include "HelpFilesTest.moc"
