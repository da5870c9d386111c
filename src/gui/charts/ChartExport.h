#pragma once
// Writing a chart out: the image (PNG, SVG) and the plotted points as CSV.

#include "gui/charts/Chart.h"

#include <QString>

#include <vector>

class QCustomPlot;

namespace kestra::gui::charts {

struct CsvSubset {
    QString label;
    std::vector<ChartPoint> points;
};

// "subset,x,y" lines, numbers in the C locale whatever the user's locale.
QString CsvText(const std::vector<CsvSubset>& subsets);
bool WriteCsv(const QString& path, const std::vector<CsvSubset>& subsets, QString* error);
bool ExportImage(QCustomPlot& plot, const ExportRequest& request, QString* error);
// Whether this build writes SVG images.
bool SvgAvailable();
void ShowExportError(QWidget* parent, const QString& error);

} // namespace kestra::gui::charts
