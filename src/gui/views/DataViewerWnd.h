#pragma once
// The data viewer: a recorded or downloaded binary data file's velocity,
// amplitude, SNR and correlation as time series, flagged samples marked, a
// quality-control panel whose changes move the flags, the statistics of the
// visible span and the spectra of its velocities on log-log axes. Reading,
// cleaning and reducing the data to the pixels run on a worker thread.

#include "app/ViewerPicture.h"

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace kestra::gui::charts {
class CChart;
}

namespace kestra::gui {
class CViewerWorker;
}

namespace kestra::gui::views {

class CQcPanel;

inline constexpr const char* kOpenDataFileText = "Open &Data File...";
inline constexpr const char* kDataFileFilter = "Kestra data files (*.kst);;All files (*)";

class CDataViewerWnd final : public QWidget
{
    Q_OBJECT
public:
    explicit CDataViewerWnd(QWidget* parent = nullptr);
    ~CDataViewerWnd() override;

    // Starts reading `path` on the worker; the first picture follows.
    void OpenFile(const QString& path);

    charts::CChart* Chart(app::ViewerChannel channel) const { return charts_[channel]; }
    charts::CChart* SpectrumChart() const { return spectrum_; }
    CQcPanel* QcPanel() const { return panel_; }
    QLabel* Statistics() const { return stats_; }
    // The last picture drawn (null before the first).
    const app::ViewerPicture* Picture() const { return picture_.get(); }
    const app::ViewerRecording* Recording() const { return recording_.get(); }
    // Shows [from, to] of the recording (seconds since 1970 of its clock).
    void ShowSpan(double from, double to);
    void UndoZoom();

signals:
    // A picture with the current cleaning is on the charts; `ready` is false
    // when reading failed.
    void PictureShown(bool ready);
    // Any picture is on the charts, the first one (the measurements before
    // the cleaning) included.
    void DataShown();

private:
    // What a job hands back to the window.
    struct Result;
    void Request(double from, double to);
    void Receive(std::shared_ptr<Result> result);
    void Show(const app::ViewerPicture& picture);
    void ShowSpectra(const app::ViewerPicture& picture);
    void OnChartZoomed(charts::CChart* chart);
    int Columns() const;

    std::array<charts::CChart*, app::kViewerChannels> charts_{};
    charts::CChart* spectrum_ = nullptr;
    CQcPanel* panel_ = nullptr;
    QLabel* stats_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* undo_ = nullptr;
    std::shared_ptr<const app::ViewerRecording> recording_;
    std::shared_ptr<const app::ViewerQuality> quality_;
    std::unique_ptr<app::ViewerPicture> picture_;
    int components_ = 3;
    // Settings generation asked for and the one quality_ was made with.
    unsigned wantedQuality_ = 0, madeQuality_ = 0;
    std::vector<std::pair<double, double>> zooms_;
    // The span shown and the span last asked for.
    double from_ = 0.0, to_ = 0.0;
    double wantFrom_ = 0.0, wantTo_ = 0.0;
    std::unique_ptr<CViewerWorker> worker_;
};

// Opens a viewer window (deleted when closed) on each `.kst` of `paths` and
// returns the paths that are not data files.
QStringList OpenDataFilesInViewers(QWidget* parent, const QStringList& paths);
// File -> Open Data File...: the file chooser, then a viewer window.
void OpenDataFileCommand(QWidget* parent);

} // namespace kestra::gui::views
