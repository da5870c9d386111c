// kestra-helpgen: builds the program's help from the guide's Markdown sources
// at build time: one self-contained HTML file (Help Topics), the quick guide
// as a PDF, and a chapter of every `kestra` sub-command's own --help text, so
// the command-line reference can never drift from the tool.
#include <QByteArray>
#include <QDir>
#include <QFont>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int kHtmlImageWidth = 760;   // pixels in the help window
constexpr int kCliTimeoutMs = 20000;
constexpr int kPdfResolution = 300;    // dots per inch of the quick guide's pages
constexpr int kPdfFontPoints = 10;
constexpr qreal kMmPerInch = 25.4;
constexpr qreal kPrintMarginMm = 20;   // what QTextDocument::print keeps free on each side
constexpr qreal kScreenDpi = 96;       // the unit a document without a page size lays out in

struct Options {
    QString source;    // folder of NN-*.md chapters, images/ and quick-guide.txt
    QString cli;       // the kestra executable
    QString html;
    QString pdf;
    QString title = QStringLiteral("Kestra");
};

bool Fail(const QString& text)
{
    std::fprintf(stderr, "kestra-helpgen: %s\n", qPrintable(text));
    return false;
}

bool ReadText(const QString& path, QString& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read ") + path);
    out = QString::fromUtf8(f.readAll());
    return true;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return Fail(QStringLiteral("cannot write ") + path);
    return true;
}

QString RunCli(const QString& cli, const QStringList& args)
{
    QProcess p;
    p.setProgram(cli);
    p.setArguments(args);
    p.start();
    if (!p.waitForFinished(kCliTimeoutMs)) return {};
    // The usage line names the program as it was started: show the plain name.
    return QString::fromUtf8(p.readAllStandardOutput()).replace(cli, QStringLiteral("kestra"));
}

// Sub-command names as CLI11 lists them under "SUBCOMMANDS:".
QStringList SubCommands(const QString& help)
{
    QStringList names;
    bool inList = false;
    for (const QString& line : help.split('\n')) {
        if (line.trimmed().startsWith(QStringLiteral("SUBCOMMANDS"), Qt::CaseInsensitive)) {
            inList = true;
            continue;
        }
        if (!inList) continue;
        if (line.trimmed().isEmpty()) break;
        static const QRegularExpression name(QStringLiteral("^\\s+([a-z][a-z0-9-]*)\\b"));
        const auto m = name.match(line);
        if (m.hasMatch()) names << m.captured(1);
    }
    return names;
}

void AppendCommand(const QString& cli, const QStringList& path, QString& md, int depth)
{
    const QString help = RunCli(cli, path + QStringList{QStringLiteral("--help")});
    if (help.isEmpty()) return;
    md += QStringLiteral("\n### kestra %1\n\n```\n%2```\n").arg(path.join(' '), help);
    if (depth > 0) return;
    for (const QString& sub : SubCommands(help)) AppendCommand(cli, path + QStringList{sub}, md, depth + 1);
}

QString CliChapter(const QString& cli)
{
    const QString top = RunCli(cli, {QStringLiteral("--help")});
    if (top.isEmpty()) return {};
    QString md = QStringLiteral("\n# Command-line reference\n\nThese are the tool's own `--help` texts, "
                                "taken from the `kestra` this guide was built with.\n\n```\n") +
                 top + QStringLiteral("```\n");
    for (const QString& sub : SubCommands(top)) AppendCommand(cli, {sub}, md, 0);
    return md;
}

QStringList Chapters(const QString& source)
{
    QDir dir(source);
    QStringList files = dir.entryList({QStringLiteral("[0-9][0-9]-*.md")}, QDir::Files, QDir::Name);
    for (QString& f : files) f = dir.filePath(f);
    return files;
}

// Screenshots are as wide as the screen they were taken on; fit them.
void FitImages(QTextDocument& doc, qreal maxWidth)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid() || !frag.charFormat().isImageFormat()) continue;
            QTextImageFormat image = frag.charFormat().toImageFormat();
            const QImage picture(QUrl(doc.baseUrl().resolved(QUrl(image.name()))).toLocalFile());
            if (picture.isNull()) continue;
            // Held by the document itself: printing works on a copy that
            // would not find the file by its relative name.
            doc.addResource(QTextDocument::ImageResource, QUrl(image.name()), picture);
            if (picture.width() <= maxWidth) continue;
            image.setWidth(maxWidth);
            image.setHeight(maxWidth * picture.height() / picture.width());
            QTextCursor c(&doc);
            c.setPosition(frag.position());
            c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(image);
        }
    }
}

void PrepareDocument(QTextDocument& doc, const QString& markdown, const QString& source, const QString& title)
{
    doc.setBaseUrl(QUrl::fromLocalFile(QDir(source).absolutePath() + '/'));
    doc.setMetaInformation(QTextDocument::DocumentTitle, title);
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
}

// The help is one file: images go inline so that it can be copied anywhere.
QString InlineImages(QString html, const QString& source)
{
    static const QRegularExpression img(QStringLiteral("src=\"([^\"]+\\.png)\""));
    QString out;
    qsizetype last = 0;
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        QFile f(QDir(source).filePath(m.captured(1)));
        if (f.open(QIODevice::ReadOnly))
            out += QStringLiteral("src=\"data:image/png;base64,") + QString::fromLatin1(f.readAll().toBase64()) + '"';
        else
            out += m.captured(0);
        last = m.capturedEnd();
    }
    out += html.mid(last);
    return out;
}

bool BuildHtml(const Options& o, const QString& markdown)
{
    QTextDocument doc;
    PrepareDocument(doc, markdown, o.source, o.title);
    FitImages(doc, kHtmlImageWidth);
    return WriteBytes(o.html, InlineImages(doc.toHtml(), o.source).toUtf8());
}

bool BuildPdf(const Options& o, const QString& markdown)
{
    QPdfWriter writer(o.pdf);
    writer.setTitle(o.title + QStringLiteral(" Quick Guide"));
    writer.setCreator(QStringLiteral("Kestra"));
    writer.setResolution(kPdfResolution);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Millimeter));
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), kPdfFontPoints));
    PrepareDocument(doc, markdown, o.source, o.title + QStringLiteral(" Quick Guide"));
    // Left without a page size, the document is laid out in screen units and
    // print() scales it to the page inside margins of its own; images are
    // fitted in those units.
    const qreal widthMm = writer.pageLayout().paintRect(QPageLayout::Millimeter).width() - 2 * kPrintMarginMm;
    FitImages(doc, widthMm / kMmPerInch * kScreenDpi);
    doc.print(&writer);
    QFileInfo written(o.pdf);
    if (!written.exists() || written.size() == 0) return Fail(QStringLiteral("cannot write ") + o.pdf);
    return true;
}

bool ParseArgs(const QStringList& args, Options& o)
{
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& k = args[i];
        const QString& v = args[i + 1];
        if (k == QLatin1String("--source")) o.source = v;
        else if (k == QLatin1String("--cli")) o.cli = v;
        else if (k == QLatin1String("--html")) o.html = v;
        else if (k == QLatin1String("--pdf")) o.pdf = v;
        else return Fail(QStringLiteral("unknown option ") + k);
    }
    if (o.source.isEmpty() || o.html.isEmpty() || o.pdf.isEmpty())
        return Fail(QStringLiteral("usage: kestra-helpgen --source DIR --html FILE --pdf FILE [--cli KESTRA]"));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Fonts for the PDF need a GUI application, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Options o;
    if (!ParseArgs(app.arguments(), o)) return 2;

    QString guide;
    for (const QString& chapter : Chapters(o.source)) {
        QString text;
        if (!ReadText(chapter, text)) return 1;
        guide += text + '\n';
    }
    if (guide.isEmpty()) return Fail(QStringLiteral("no chapters in ") + o.source), 1;
    if (!o.cli.isEmpty()) guide += CliChapter(o.cli);

    // The quick guide is the chapters quick-guide.txt names, in its order.
    QString list;
    QString quick;
    if (!ReadText(QDir(o.source).filePath(QStringLiteral("quick-guide.txt")), list)) return 1;
    for (const QString& name : list.split('\n', Qt::SkipEmptyParts)) {
        QString text;
        if (!ReadText(QDir(o.source).filePath(name.trimmed()), text)) return 1;
        quick += text + '\n';
    }
    if (!BuildHtml(o, guide) || !BuildPdf(o, quick)) return 1;
    return 0;
}
