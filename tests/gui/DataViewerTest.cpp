// The data viewer on a simulator-made recording: opened from a drop on the
// main window, its time series reduced to the pixels, flags that move with
// the quality settings, a zoom down to single samples, and log-log spectra
// with the -5/3 line.

#include "FakeTarget.h"
#include "gui/charts/Chart.h"
#include "gui/views/DataViewerWnd.h"
#include "gui/views/QcPanel.h"
#include "sim/SimDataFile.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cmath>
#include <fstream>

using namespace kestra;
using namespace kestra::gui;
using views::CDataViewerWnd;

namespace {

// Every wait for a picture gives up after one minute, because the picture arrives later through
// the PictureShown signal and not when OpenFile or ShowSpan returns.
constexpr int kPictureTimeoutMs = 60000;
// The recording lasts 3 minutes at 16 Hz, which is 16 × 180 = 2880 samples. The size check accepts
// from 95 % of that (2736) up to one second more (2896).
constexpr double kRateHz = 16;
constexpr double kMinutes = 3;

// Counts only the points of one subset that the chart actually plotted and that have finite x and
// y. NaN or infinite points, which stand for gaps, do not count as drawn.
std::size_t Drawn(const charts::CChart& chart, int subset)
{
    std::size_t n = 0;
    for (const auto& [x, y] : chart.PlottedPoints(subset))
        if (std::isfinite(x) && std::isfinite(y)) ++n;
    return n;
}

std::size_t DrawnMarkers(const charts::CChart& velocity)
{
    // The test treats velocity subsets 3, 4 and 5 as the flag markers. Their sum rises when a
    // stricter quality threshold flags more samples.
    return Drawn(velocity, 3) + Drawn(velocity, 4) + Drawn(velocity, 5);
}

// Waits for the next picture and returns whether it was drawn.
bool NextPicture(QSignalSpy& spy)
{
    // The count is taken before waiting, so only an emission after this call ends the wait.
    // Otherwise an earlier picture's signal would satisfy the wait at once.
    const qsizetype before = spy.count();
    if (!QTest::qWaitFor([&] { return spy.count() > before; }, kPictureTimeoutMs)) return false;
    // The result is the first argument of the latest PictureShown emission. It is true for a drawn
    // picture and false when opening failed, as the bad-file test expects.
    return spy.last().at(0).toBool();
}

} // namespace

class DataViewerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        sim::DataFileRequest request;
        request.rateHz = kRateHz;
        request.minutes = kMinutes;
        std::vector<std::uint8_t> bytes;
        std::string error;
        // The simulator builds the whole recording in memory. If it fails, its error text becomes
        // the test's failure message.
        QVERIFY2(sim::MakeDataFile(request, bytes, error), error.c_str());
        path_ = dir_.filePath(QStringLiteral("recording.kst"));
        // The temporary stream writes every byte in binary mode and closes at the end of the
        // statement, so the file is complete before any test opens it. initTestCase runs once, so
        // every test reads this same file.
        std::ofstream(path_.toStdString(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
    }

    void dropOnTheMainWindowOpensAViewerAndTheMenuHasTheCommand()
    {
        test::CFakeTarget target;
        CMainFrame frame(target, {});
        frame.setAcceptDrops(true); // as the program's controller sets it
        frame.show();
        QAction* open = frame.findChild<QAction*>(QStringLiteral("OpenDataFile"));
        QVERIFY(open != nullptr);
        QVERIFY(frame.Popups().first()->actions().contains(open));
        // Emitting aboutToShow by hand stands in for opening the menu. The command must be visible
        // after it.
        frame.Popups().first()->aboutToShow();
        QVERIFY(open->isVisible());

        QMimeData mime;
        // Two URLs are dropped: the recording and a plan file. Exactly one viewer must result.
        mime.setUrls({QUrl::fromLocalFile(path_), QUrl::fromLocalFile(dir_.filePath(QStringLiteral("plan.dep")))});
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        // Straight to the window's handler: without a drag in progress the
        // application would not route a drop at all.
        static_cast<QObject&>(frame).event(&drop);
        const auto viewers = frame.findChildren<CDataViewerWnd*>();
        QCOMPARE(viewers.size(), 1);
        QVERIFY(viewers.first()->isVisible());
        QSignalSpy spy(viewers.first(), &CDataViewerWnd::PictureShown);
        QVERIFY(NextPicture(spy));
        QVERIFY(viewers.first()->windowTitle().contains(QStringLiteral("recording.kst")));
    }

    void drawsTheRecordingFlagsMoveAndZoomShowsSamples()
    {
        CDataViewerWnd w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QSignalSpy spy(&w, &CDataViewerWnd::PictureShown);
        w.OpenFile(path_);
        QVERIFY(NextPicture(spy));
        const app::ViewerRecording& rec = *w.Recording();
        const std::size_t samples = rec.Size();
        // 16 Hz × 3 min × 60 s = 2880 expected samples.
        const double expected = kRateHz * kMinutes * 60;
        QVERIFY2(samples >= 0.95 * expected && samples <= expected + kRateHz, qPrintable(QString::number(samples)));

        // Every channel and component is drawn, reduced to a few points per pixel column.
        const int columns = w.Chart(app::kViewVelocity)->PlotWidth();
        QVERIFY(columns > 0);
        for (int c = 0; c < app::kViewerChannels; ++c)
            for (int k = 0; k < 3; ++k) {
                const std::size_t n = Drawn(*w.Chart(static_cast<app::ViewerChannel>(c)), k);
                // Each pixel column may give at most four points, plus a slack of four. More than
                // half a point per column means the series spans the plot. With a 500-pixel plot,
                // n must lie between 251 and 2004.
                QVERIFY2(n > static_cast<std::size_t>(columns) / 2 && n <= 4 * static_cast<std::size_t>(columns) + 4,
                         qPrintable(QStringLiteral("channel %1 component %2: %3 points").arg(c).arg(k).arg(n)));
            }
        QVERIFY(w.Statistics()->text().contains(QString::number(samples)));

        // Every sample below a correlation of 100 % is flagged: markers in every column.
        charts::CChart& velocity = *w.Chart(app::kViewVelocity);
        const std::size_t before = DrawnMarkers(velocity);
        auto* correlation = w.QcPanel()->findChild<QDoubleSpinBox*>(QStringLiteral("minCorrelation"));
        QVERIFY(correlation != nullptr);
        // At a 100 % minimum correlation nearly every sample fails, so there must be more markers
        // than before and more than one per column.
        correlation->setValue(100.0);
        QVERIFY(NextPicture(spy));
        const std::size_t after = DrawnMarkers(velocity);
        QVERIFY2(after > before && after > static_cast<std::size_t>(columns),
                 qPrintable(QStringLiteral("%1 markers before, %2 after").arg(before).arg(after)));
        // Going back to 0 % must leave fewer markers than the strict setting did.
        correlation->setValue(0.0);
        QVERIFY(NextPicture(spy));
        QVERIFY(DrawnMarkers(velocity) < after);

        // Ten seconds: every sample is a point of its own.
        const double from = rec.time[100];
        w.ShowSpan(from, from + 10.0);
        QVERIFY(NextPicture(spy));
        // Both ends are included: 10 s × 16 Hz + 1 = 161 samples, each drawn as its own point.
        QCOMPARE(Drawn(velocity, 0), static_cast<std::size_t>(10 * kRateHz + 1));
        QCOMPARE(velocity.XRange().min, from);
        // The correlation chart must end at the same time as the velocity chart, so the charts
        // share one x span.
        QCOMPARE(w.Chart(app::kViewCorrelation)->XRange().max, from + 10.0);
        w.UndoZoom();
        QVERIFY(NextPicture(spy));
        // After the zoom is undone, the picture again covers every sample of the recording.
        QCOMPARE(w.Picture()->count, samples);

        // Spectra on log-log axes, with the -5/3 guide.
        charts::CChart& spectrum = *w.SpectrumChart();
        QVERIFY(spectrum.LogAxes());
        QVERIFY(Drawn(spectrum, 0) > 10);
        const auto guide = spectrum.PlottedPoints(3);
        QCOMPARE(guide.size(), std::size_t(2));
        // On log-log axes the slope is ln(y1/y0) / ln(x1/x0). For example, doubling x multiplies y
        // by 2^(-5/3) ≈ 0.315, which gives -5/3.
        const double slope = std::log(guide[1].second / guide[0].second) / std::log(guide[1].first / guide[0].first);
        QVERIFY(std::abs(slope + 5.0 / 3.0) < 1e-9);
    }

    void aFileThatIsNotARecordingSaysSo()
    {
        const QString bad = dir_.filePath(QStringLiteral("empty.kst"));
        // A file holding the single byte 'x' is not a valid recording.
        std::ofstream(bad.toStdString()).put('x');
        CDataViewerWnd w;
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        QSignalSpy spy(&w, &CDataViewerWnd::PictureShown);
        w.OpenFile(bad);
        // The spy is new, so any emission ends the wait. A failed open must still emit
        // PictureShown, with false.
        QVERIFY(QTest::qWaitFor([&] { return spy.count() > 0; }, kPictureTimeoutMs));
        QCOMPARE(spy.last().at(0).toBool(), false);
        // A failed open leaves no recording behind.
        QVERIFY(w.Recording() == nullptr);
    }

private:
    // The temporary folder lives as long as the test object. The recording written once in
    // initTestCase stays for every test and is removed with the object.
    QTemporaryDir dir_;
    QString path_;
};

QTEST_MAIN(DataViewerTest)
#include "DataViewerTest.moc"
