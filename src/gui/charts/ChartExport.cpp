/*
 * Writes a chart's points as CSV and its plot as a PNG or SVG image. The CSV text has a header and
 * one line per point and is saved through QSaveFile. Images are rendered by QCustomPlot at the
 * requested size, at least 16 pixels each way. Every failure returns false and puts a message in
 * the optional error string, which ShowExportError can show in a warning box.
 */
#include "gui/charts/ChartExport.h"

#include <qcustomplot.h>

#include <QMessageBox>
#include <QSaveFile>

#ifdef KESTRA_HAVE_SVG
#include <QSvgGenerator>
#endif

namespace kestra::gui::charts {

namespace {

// %1 takes the path and %2 the system's reason; image failures leave %2 empty.
const char* const kCannotWrite = "Unable to write %1:\n%2";
const char* const kNoSvg = "This build cannot write SVG images.";
const char* const kExportTitle = "Export";

QString CsvField(const QString& text)
{
    // Quotes only when needed and doubles inner quotes, so a"b becomes "a""b".
    if (!text.contains(',') && !text.contains('"') && !text.contains('\n')) return text;
    QString quoted = text;
    quoted.replace('"', QLatin1String("\"\""));
    return '"' + quoted + '"';
}

bool Fail(QString* error, const QString& text)
{
    if (error) *error = text;
    return false;
}

} // namespace

QString CsvText(const std::vector<CsvSubset>& subsets)
{
    QString out = QStringLiteral("subset,x,y\r\n");
    for (const CsvSubset& s : subsets) {
        const QString label = CsvField(s.label);
        for (const ChartPoint& p : s.points)
            out += label + ',' + QString::number(p.x, 'g', 10) + ',' + QString::number(p.y, 'g', 10) + "\r\n";
    }
    return out;
}

bool WriteCsv(const QString& path, const std::vector<CsvSubset>& subsets, QString* error)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return Fail(error, QString::fromLatin1(kCannotWrite).arg(path, file.errorString()));
    file.write(CsvText(subsets).toUtf8());
    if (!file.commit()) return Fail(error, QString::fromLatin1(kCannotWrite).arg(path, file.errorString()));
    return true;
}

bool SvgAvailable()
{
#ifdef KESTRA_HAVE_SVG
    return true;
#else
    return false;
#endif
}

bool ExportImage(QCustomPlot& plot, const ExportRequest& request, QString* error)
{
    const int w = std::max(request.width, 16), h = std::max(request.height, 16);
    if (request.format == ExportFormat::Png) {
        if (!plot.savePng(request.path, w, h))
            return Fail(error, QString::fromLatin1(kCannotWrite).arg(request.path, QString()));
        return true;
    }
#ifdef KESTRA_HAVE_SVG
    QSvgGenerator generator;
    generator.setFileName(request.path);
    generator.setSize(QSize(w, h));
    generator.setViewBox(QRect(0, 0, w, h));
    generator.setTitle(QStringLiteral("Kestra chart"));
    QCPPainter painter;
    if (!painter.begin(&generator)) return Fail(error, QString::fromLatin1(kCannotWrite).arg(request.path, QString()));
    plot.toPainter(&painter, w, h);
    painter.end();
    return true;
#else
    return Fail(error, QString::fromLatin1(kNoSvg));
#endif
}

void ShowExportError(QWidget* parent, const QString& error)
{
    QMessageBox::warning(parent, QString::fromLatin1(kExportTitle), error);
}

} // namespace kestra::gui::charts
