/*
 * Runs a magnetic calibration through flow_ in one of two modes chosen by compass. One mode is a
 * single rotation with tilt and axis scaling options. The other has two steps, first with the
 * Z-axis down and then up. A timer polls flow_ every kPollMs, plots each reading in a scatter
 * chart and shows the latest one in read-only fields kept in fields_ by name. Start and Stop share
 * one button: stopping hands the results to ShowResults through a callback and advances the step
 * display. In two-step mode a toggle replots both steps' points as raw or processed data, and
 * closing the dialog stops the timer and abandons the flow.
 */
#include "gui/dialogs/MagneticCalibDlg.h"

#include "app/AppTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {
// Poll period of the reading timer, in milliseconds.
constexpr int kPollMs = 100;
// Number of points the chart is set up to hold.
constexpr std::size_t kPoints = 20000;
const char* const kRotate = "Rotate the instrument slowly at least 360 degrees around the Z-axis.";
const char* const kRotateDown =
    "Rotate the instrument slowly at least 360 degrees around the Z-axis with the Z-axis pointing DOWN.";
const char* const kRotateUp =
    "Rotate the instrument slowly at least 360 degrees around the Z-axis with the Z-axis pointing UP.";
const char* const kErased = "Please be aware that all data on the recorder will be erased when calibrating the compass.";
// Labels of the three chart subsets in two-step mode. The order matches the subsets fed in PollNow
// and PlotSteps: X-Y, X-Z, Y-Z.
const char* const kPairs[] = {"1-2", "1-3", "2-3"};

// Formats with the user's locale and a fixed number of decimals.
QString Number(double v, int decimals) { return QLocale().toString(v, 'f', decimals); }
} // namespace

CMagneticCalibDlg::CMagneticCalibDlg(app::IUserInterface& ui, CZorvComm& link, bool compass, QWidget* parent)
    : QDialog(parent), ui_(ui), flow_(ui, link, compass), compass_(compass)
{
    setWindowTitle(QString::fromStdString(flow_.Title()));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    layout->addLayout(left);
    // In two-step mode, ShowStep at the end of the constructor replaces this text to match the
    // flow's step.
    instruction_ = new QLabel(compass ? tr(kRotate) : tr(kRotateDown), this);
    instruction_->setWordWrap(true);
    left->addWidget(instruction_);
    // The two option boxes exist only in compass mode. OnStart tests them for null before reading
    // them.
    if (compass) {
        tilt_ = new QCheckBox(tr("&Transformation with pitch and roll"), this);
        axisScaling_ = new QCheckBox(tr("&Reset axis scaling"), this);
        left->addWidget(tilt_);
        left->addWidget(axisScaling_);
        auto* erased = new QLabel(tr(kErased), this);
        erased->setWordWrap(true);
        left->addWidget(erased);
    } else {
        auto* stepBox = new QGroupBox(tr("Steps"), this);
        auto* sl = new QVBoxLayout(stepBox);
        steps_[0] = new QRadioButton(tr("Step 1 - &Z-axis down"), stepBox);
        steps_[1] = new QRadioButton(tr("Step 2 - Z-axis &up"), stepBox);
        for (QRadioButton* r : steps_) {
            r->setEnabled(false); // the flow moves on by itself
            sl->addWidget(r);
        }
        left->addWidget(stepBox);
    }
    auto* readings = new QGroupBox(tr("Readings"), this);
    auto* rg = new QGridLayout(readings);
    // The field names double as keys in fields_, so PollNow and ShowResults must use exactly these
    // strings.
    AddField(readings, rg, "Heading", 0, 0);
    AddField(readings, rg, "Pitch", 1, 0);
    AddField(readings, rg, "Roll", 2, 0);
    AddField(readings, rg, "Mx", 0, 2);
    AddField(readings, rg, "My", 1, 2);
    AddField(readings, rg, "Mz", 2, 2);
    // The sample count field exists only in two-step mode, and PollNow writes it only then.
    if (!compass) AddField(readings, rg, "Samples", 3, 0);
    left->addWidget(readings);
    auto* results = new QGroupBox(tr("Result"), this);
    auto* res = new QGridLayout(results);
    if (compass) {
        AddField(results, res, "dX", 0, 0);
        AddField(results, res, "dY", 1, 0);
        AddField(results, res, "K[1,1]", 0, 2);
        AddField(results, res, "K[2,2]", 1, 2);
        AddField(results, res, "Estimated max error", 2, 0);
    } else {
        // Lays the 3x3 matrix out in label/field pairs at columns 0, 2 and 4. For example, r = 1,
        // c = 2 gives K[2,3] at row 1, column 4.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                AddField(results, res, QString("K[%1,%2]").arg(r + 1).arg(c + 1), r, 2 * c);
        AddField(results, res, "dX", 3, 0);
        AddField(results, res, "dY", 3, 2);
        AddField(results, res, "dZ", 3, 4);
    }
    left->addWidget(results);
    auto* buttons = new QHBoxLayout;
    start_ = new QPushButton(tr("&Start"), this);
    start_->setObjectName("start");
    save_ = new QPushButton(tr("Sa&ve..."), this);
    buttons->addWidget(start_);
    buttons->addWidget(save_);
    if (!compass) {
        processed_ = new QPushButton(tr("Show &processed data"), this);
        buttons->addWidget(processed_);
    }
    auto* close = new QPushButton(tr("Close"), this);
    buttons->addWidget(close);
    left->addLayout(buttons);
    left->addStretch(1);
    // Turning auto-default off keeps Enter from pressing these buttons.
    for (QPushButton* b : {start_, save_, close}) b->setAutoDefault(false);

    chart_ = new charts::CChart(this);
    chart_->setMinimumSize(420, 400);
    // One subset for the horizontal field, or three for the axis pairs.
    chart_->SetSubsetCount(compass ? 1 : 3);
    for (int i = 0; i < chart_->SubsetCount(); ++i) {
        chart_->SetSubsetStyle(i, charts::SubsetStyle::Scatter);
        if (!compass) chart_->SetSubsetLabel(i, kPairs[i]);
    }
    chart_->SetPointCount(kPoints);
    if (compass) {
        chart_->SetTitle(tr("Horizontal field"));
        chart_->SetSubsetLabel(0, tr("Horizontal field"));
        chart_->SetXLabel(tr("X (counts)"));
        chart_->SetYLabel(charts::Axis::Left, tr("Y (counts)"));
    } else {
        chart_->SetTitle(tr("Components"));
        chart_->SetXLabel(tr("(counts)"));
        chart_->SetYLabel(charts::Axis::Left, tr("(counts)"));
    }
    // Initial range of ±8 on both axes.
    chart_->SetXRange(-8, 8);
    chart_->SetYRange(charts::Axis::Left, -8, 8);
    layout->addWidget(chart_, 1);

    connect(start_, &QPushButton::clicked, this, &CMagneticCalibDlg::OnStart);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(save_, &QPushButton::clicked, this, [this] {
        app::FileRequest request;
        request.filter = app::text::CalibrationDataFilter;
        request.defaultExtension = "bin";
        request.promptOverwrite = true;
        // Saves only when the user picks a path. A cancelled file choice does nothing.
        if (const auto path = ui_.ChooseSaveFile(request)) flow_.SaveData(*path);
    });
    if (processed_) {
        connect(processed_, &QPushButton::clicked, this, [this] {
            // Flips between raw and processed data, relabels the button with the other choice and
            // replots both steps.
            showProcessed_ = !showProcessed_;
            processed_->setText(showProcessed_ ? tr("Show &raw data") : tr("Show &processed data"));
            PlotSteps();
        });
    }
    // The timer is parented to the dialog and runs from construction, so PollNow is called even
    // before Start.
    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &CMagneticCalibDlg::PollNow);
    timer_->start(kPollMs);
    // Sets the step buttons, the instruction and the Start button's state from the flow's current
    // step.
    ShowStep();
}

CMagneticCalibDlg::~CMagneticCalibDlg() = default;

// Creates a read-only field showing "0" with its caption in the column to the left, and registers
// it under name. A repeated name replaces the earlier map entry.
QLineEdit* CMagneticCalibDlg::AddField(QWidget* parent, QGridLayout* grid, const QString& name, int row, int column)
{
    auto* edit = new QLineEdit("0", parent);
    edit->setReadOnly(true);
    edit->setObjectName(name);
    edit->setMaximumWidth(90);
    grid->addWidget(new QLabel(name, parent), row, column);
    grid->addWidget(edit, row, column + 1);
    fields_[name] = edit;
    return edit;
}

// Returns an empty string for a name that was never added.
QString CMagneticCalibDlg::Field(const QString& name) const
{
    const auto it = fields_.find(name);
    return it == fields_.end() ? QString() : it->second->text();
}

// Two-step mode only. A step of 1 or 2 checks steps_[step - 1], and any step other than 1 shows
// the Z-up text. Past step 2 the Start button is disabled.
void CMagneticCalibDlg::ShowStep()
{
    if (compass_) return;
    const int step = flow_.Step();
    if (step <= 2) steps_[static_cast<std::size_t>(step - 1)]->setChecked(true);
    instruction_->setText(step == 1 ? tr(kRotateDown) : tr(kRotateUp));
    start_->setEnabled(step <= 2);
}

// When idle, prepares and starts a run. When running, collects the last readings, stops the flow
// and advances the step display.
void CMagneticCalibDlg::OnStart()
{
    if (!flow_.Running()) {
        // Clears every reading and result field to "0" before a new run.
        for (auto& [name, edit] : fields_) edit->setText("0");
        // Holding Ctrl while pressing Start in compass mode asks for a log file. A cancelled
        // choice gives an empty name, the same as no log.
        if (compass_ && (QApplication::keyboardModifiers() & Qt::ControlModifier)) {
            app::FileRequest request;
            request.filter = app::text::CalibrationLogFilter;
            request.defaultExtension = "log";
            flow_.SetLogFile(ui_.ChooseSaveFile(request).value_or(std::string()));
        } else {
            flow_.SetLogFile({});
        }
        // The chart is cleared only for compass mode or the first step, so step 2's points are
        // added to those of step 1.
        if (compass_ || flow_.Step() == 1) {
            chart_->ClearPoints();
            chart_->Redraw();
        }
        // The button text and the Save button change only if the flow reports that it started.
        if (flow_.Start(tilt_ && tilt_->isChecked(), axisScaling_ && axisScaling_->isChecked())) {
            start_->setText(tr("&Stop"));
            save_->setEnabled(false);
        }
        return;
    }
    // A final poll picks up readings that arrived since the last timer tick, before the flow
    // stops.
    PollNow();
    flow_.Stop([this](const CompassCalibResults& r) { ShowResults(r); });
    start_->setText(tr("&Start"));
    save_->setEnabled(true);
    ShowStep();
}

// Compass mode shows two offsets, the matrix diagonal and the error estimate. Two-step mode shows
// the full 3x3 matrix and three offsets.
void CMagneticCalibDlg::ShowResults(const CompassCalibResults& r)
{
    if (compass_) {
        fields_["dX"]->setText(Number(r.offsets[0], 2));
        fields_["dY"]->setText(Number(r.offsets[1], 2));
        fields_["K[1,1]"]->setText(Number(r.matrix[0][0], 4));
        fields_["K[2,2]"]->setText(Number(r.matrix[1][1], 4));
        fields_["Estimated max error"]->setText(Number(r.estimatedError, 1));
        return;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            fields_[QString("K[%1,%2]").arg(i + 1).arg(j + 1)]->setText(
                Number(r.matrix[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], 4));
    fields_["dX"]->setText(Number(r.offsets[0], 2));
    fields_["dY"]->setText(Number(r.offsets[1], 2));
    fields_["dZ"]->setText(Number(r.offsets[2], 2));
}

// Plots every reading returned by the poll but shows only the last one in the fields. An empty
// poll returns before the redraw.
void CMagneticCalibDlg::PollNow()
{
    const auto readings = flow_.Poll();
    if (readings.empty()) return;
    for (const auto& r : readings) {
        if (compass_) {
            // Compass mode plots the X and Y field components only.
            chart_->AppendPoint(0, r.field[0], r.field[1]);
        } else {
            chart_->AppendPoint(0, r.field[0], r.field[1]);
            chart_->AppendPoint(1, r.field[0], r.field[2]);
            chart_->AppendPoint(2, r.field[1], r.field[2]);
        }
    }
    const auto& r = readings.back();
    fields_["Heading"]->setText(Number(r.heading, 1));
    fields_["Pitch"]->setText(Number(r.pitch, 1));
    fields_["Roll"]->setText(Number(r.roll, 1));
    fields_["Mx"]->setText(Number(r.field[0], 2));
    fields_["My"]->setText(Number(r.field[1], 2));
    fields_["Mz"]->setText(Number(r.field[2], 2));
    if (!compass_) fields_["Samples"]->setText(QString::number(r.samples));
    chart_->Redraw();
}

// Replaces the chart contents with the stored points of steps 0 and 1 from the flow, raw or
// processed according to showProcessed_.
void CMagneticCalibDlg::PlotSteps()
{
    chart_->ClearPoints();
    for (int step = 0; step < 2; ++step)
        for (const Triple& p : flow_.StepPoints(step, showProcessed_)) {
            chart_->AppendPoint(0, p[0], p[1]);
            chart_->AppendPoint(1, p[0], p[2]);
            chart_->AppendPoint(2, p[1], p[2]);
        }
    chart_->Redraw();
}

// The timer is stopped first so that no poll runs after the flow is abandoned. The base reject
// then closes the dialog.
void CMagneticCalibDlg::reject()
{
    timer_->stop();
    flow_.Abandon();
    QDialog::reject();
}

} // namespace kestra::gui
