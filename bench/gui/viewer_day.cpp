// The data viewer on a day of 64 Hz data (5.5 M samples, made by the
// simulator): the time from opening the file to the first picture on the
// charts, and from a zoom to its picture, through the window as the user
// drives it; then the worker's parts (reading, cleaning, one picture) on
// their own.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_gui_viewer_day [hours]

#include "ResidentMemory.h"
#include "app/ViewerPicture.h"
#include "gui/views/DataViewerWnd.h"
#include "sim/SimDataFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

using namespace kestra;

namespace {

// Samples per second asked of the simulator; at the default 24 hours this gives 64 × 86,400 =
// 5,529,600 samples.
constexpr double kRateHz = 64;
// The longest a timing waits for its signal, 600,000 ms or ten minutes, before it gives up and
// reports -1.
constexpr int kWaitMs = 600000;

// Wall seconds since `since` on the steady clock, as a fraction.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Milliseconds until the window's next picture (with the cleaning, or any
// when `first` is set).
double TimePicture(gui::views::CDataViewerWnd& w, const std::function<void()>& action, bool first = false)
{
    // A local loop keeps the window's events and signals flowing while the action's picture is
    // made, and returns as soon as the signal or the time-out quits it.
    QEventLoop loop;
    bool shown = false;
    auto done = [&] {
        shown = true;
        loop.quit();
    };
    // DataShown when `first` is set, PictureShown otherwise; the loop is the context, so the
    // connection cannot outlive the captured locals.
    const auto connection = first ? QObject::connect(&w, &gui::views::CDataViewerWnd::DataShown, &loop, done)
                                  : QObject::connect(&w, &gui::views::CDataViewerWnd::PictureShown, &loop, done);
    // Tied to the loop, so the time-out is dropped with the loop and cannot fire after this
    // function returns.
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    // Started before the action, so any work the action does before returning is counted as well.
    timer.start();
    action();
    // The signal may already have come during action(); quit() on a loop that is not running does
    // nothing, so entering exec() then would block until the time-out.
    if (!shown) loop.exec();
    QObject::disconnect(connection);
    // Nanoseconds divided by 1e6 give milliseconds with a fraction; a time-out returns -1.
    return shown ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // No lower bound: a non-numeric argument makes atof return 0.
    const double hours = argc > 1 ? std::atof(argv[1]) : 24.0;
    // The folder and the file in it are removed when `dir` goes out of scope at the end of main.
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("day.kst")).toStdString();
    {
        sim::DataFileRequest request;
        request.rateHz = kRateHz;
        request.minutes = hours * 60.0;
        std::vector<std::uint8_t> bytes;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        if (!sim::MakeDataFile(request, bytes, error)) {
            std::fprintf(stderr, "cannot make the file: %s\n", error.c_str());
            return 1;
        }
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the window opens it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        std::printf("file: %.1f h at %.0f Hz, %.1f MB, made in %.1f s\n", hours, kRateHz, bytes.size() / 1e6,
                    Seconds(start));
    }

    gui::views::CDataViewerWnd w;
    // The window lives on the stack, so it must not delete itself when closed.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    // Lets the window appear before the timing starts, so showing it is not counted in the first
    // picture.
    QApplication::processEvents();
    QElapsedTimer opened;
    opened.start();
    const double first = TimePicture(w, [&] { w.OpenFile(QString::fromStdString(path)); }, true);
    // If the window holds no recording yet after its first DataShown, one more PictureShown is
    // awaited, so the dereference below has a recording.
    if (w.Recording() == nullptr) TimePicture(w, [] {});
    // Measured from just before OpenFile, so it covers the first picture and any second wait.
    const double cleaned = static_cast<double>(opened.nsecsElapsed()) / 1e6;
    const app::ViewerRecording& rec = *w.Recording();
    std::printf("first picture (read, draw): %.0f ms; with the flags (read, clean, draw): %.0f ms; %zu samples\n",
                first, cleaned, rec.Size());
    // Spans are seconds after the first sample: 3600 to 7200 is the second hour, 3600 to 3660 its
    // first minute.
    const double t0 = rec.time.front();
    const double hour = TimePicture(w, [&] { w.ShowSpan(t0 + 3600.0, t0 + 7200.0); });
    const double minute = TimePicture(w, [&] { w.ShowSpan(t0 + 3600.0, t0 + 3660.0); });
    // Two undos in a row, which the output labels as back to the hour and then back to the whole
    // day.
    const double back = TimePicture(w, [&] { w.UndoZoom(); });
    const double whole = TimePicture(w, [&] { w.UndoZoom(); });
    std::printf("zoom to an hour: %.1f ms, to a minute: %.1f ms, undo: %.1f ms, undo to the day: %.1f ms\n", hour,
                minute, back, whole);
    std::printf("resident memory: %.0f MB\n", bench::ResidentKiB() / 1024.0);

    // The worker's parts alone.
    app::ViewerRecording again;
    std::string message;
    auto start = std::chrono::steady_clock::now();
    // The result and message are not checked; only the time is wanted.
    app::LoadViewerRecording(path, again, message);
    const double read = Seconds(start);
    start = std::chrono::steady_clock::now();
    const auto quality = app::CleanRecording(again, QcSettings{});
    const double clean = Seconds(start);
    start = std::chrono::steady_clock::now();
    // 1000 is passed as the picture's width; the size of the first line of the first chart is
    // printed as its points per line.
    const app::ViewerPicture day = app::DrawViewerPicture(again, *quality, again.time.front(), again.time.back(), 1000);
    const double draw = Seconds(start);
    start = std::chrono::steady_clock::now();
    // The picture is discarded; only the time it takes is kept.
    app::DrawViewerPicture(again, *quality, t0 + 3600.0, t0 + 7200.0, 1000);
    const double drawHour = Seconds(start);
    std::printf("parts: read %.0f ms, clean %.0f ms, picture of the day %.0f ms (%zu points a line), of an hour %.1f ms\n",
                read * 1e3, clean * 1e3, draw * 1e3, day.lines[0][0].Size(), drawHour * 1e3);
    return 0;
}
