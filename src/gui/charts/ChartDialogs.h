#pragma once
// The chart's own dialogs: "Customization" (titles, labels, ranges, grid,
// legend, line width) and "Export" (image or points, file, size). Each is a
// thin widget returning a plain struct; the chart applies it.

#include "gui/charts/Chart.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace kestra::gui::charts {

class CChartCustomizationDlg final : public QDialog
{
    Q_OBJECT
public:
    CChartCustomizationDlg(const ChartAppearance& appearance, QWidget* parent = nullptr);
    ChartAppearance Result() const;

private:
    ChartAppearance in_;
    QLineEdit* title_;
    QLineEdit* xLabel_;
    QLineEdit* yLeftLabel_;
    QLineEdit* yRightLabel_;
    QLineEdit* xMin_;
    QLineEdit* xMax_;
    QLineEdit* yLeftMin_;
    QLineEdit* yLeftMax_;
    QLineEdit* yRightMin_;
    QLineEdit* yRightMax_;
    QCheckBox* grid_;
    QCheckBox* legend_;
    QSpinBox* lineWidth_;
};

class CChartExportDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CChartExportDlg(QWidget* parent = nullptr);
    ExportRequest Result() const;

private:
    void Browse();
    void Validate();

    QComboBox* format_;
    QLineEdit* path_;
    QSpinBox* width_;
    QSpinBox* height_;
    class QPushButton* ok_;
};

} // namespace kestra::gui::charts
