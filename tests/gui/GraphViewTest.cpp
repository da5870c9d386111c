// The sweep graphs: a recorded stream of velocity and system records, framed
// by the stream splitter and decoded by the record handler, shows on each page
// the values the decoders give, at x = k / rate, with the sweep's wrap, the
// freeze and the sensors-only routing; and the sweep arithmetic as tables.

#include "app/GraphSpan.h"
#include "formats/CurrentData.h"
#include "gui/ColorSchemes.h"
#include "formats/RecordIds.h"
#include "gui/views/GraphTabbedView.h"
#include "gui/views/SweepRules.h"
#include "online/OnlineRunSettings.h"
#include "online/RecordHandler.h"
#include "online/StreamSplitter.h"
#include "sim/SimRecords.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace kestra;
using namespace kestra::gui::views;


namespace {

struct Stream {
    // The raw bytes of every velocity and system record, in feed order.
    std::vector<std::uint8_t> bytes;
    // Kept so the expected values come from decoding each record independently of the view.
    std::vector<sim::Record> velocity; // each velocity record, for the expected values
};

// `samples` velocity records at 64 Hz with a system record every 64th.
Stream MakeStream(int samples)
{
    Stream s;
    // Every field depends on i, so each sample can be told apart. The counter wraps at 256 because
    // it is a uint8_t.
    for (int i = 0; i < samples; ++i) {
        sim::VelocitySample v;
        v.counter = static_cast<std::uint8_t>(i);
        v.pressure = 10000 + static_cast<std::uint32_t>(i) * 7;
        v.velocity = {static_cast<std::int16_t>(i * 11 - 300), static_cast<std::int16_t>(-i * 3), 250};
        v.amplitude = {static_cast<std::uint8_t>(40 + i % 50), 90, 120};
        v.correlation = {static_cast<std::uint8_t>(60 + i % 30), 80, 99};
        s.velocity.push_back(sim::BuildVelocity(v, 3));
        s.bytes.insert(s.bytes.end(), s.velocity.back().begin(), s.velocity.back().end());
        // A system record follows velocity samples 0, 64, 128 and so on. With 200 samples that
        // makes four system records.
        if (i % 64 == 0) {
            sim::SystemSample y;
            // The battery goes 130, 131, 132, and so on, one step per system record. The
            // temperature is 1234 + i at the sample it follows.
            y.battery = 130 + static_cast<std::uint16_t>(i / 64);
            y.soundSpeed = 15012;
            y.temperature = static_cast<std::int16_t>(1234 + i);
            y.heading = 900;
            const sim::Record r = sim::BuildSystem(y);
            s.bytes.insert(s.bytes.end(), r.begin(), r.end());
        }
    }
    return s;
}

class Fixture
{
public:
    explicit Fixture(int timeSpan, int startCommand = 1)
    {
        plan.beams = 3;
        // RateFromCode(6) is 64 Hz, as defaultRangesAndLabels checks.
        plan.samplingRateIndex = 6; // 64 Hz
        plan.coordinateSystem = 2;
        plan.compassUpdateRate = 1;
        // The start command decides the routing: 1 gives the serial run and 0 the sensors-only
        // run, per the systemPagesTakeTheirRateAndRoute rows.
        conf.SetStartCommand(static_cast<std::uint16_t>(startCommand));
        settings.timeSpan = timeSpan;
        handler.Start(OnlineRunSettings{});
        dispatch.Start(64.0, 5.0, false, false);
        GraphContext context;
        context.plan = &plan;
        context.conf = &conf;
        context.settings = &settings;
        context.dispatch = &dispatch;
        // The view is always told that a collection is running.
        context.collecting = [] { return true; };
        view = std::make_unique<CGraphTabbedView>(context, &dispatch);
        view->resize(900, 400);
        view->show();
    }

    // Reads the stream in chunks as the worker does and announces each record.
    void Feed(const std::vector<std::uint8_t>& bytes)
    {
        CStreamSplitter splitter(512);
        // Fixed 100-byte chunks let records straddle chunk ends, as they do when read from a port.
        // For 250 bytes the chunks are 100, 100 and 50.
        for (std::size_t at = 0; at < bytes.size(); at += 100) {
            const std::size_t n = std::min<std::size_t>(100, bytes.size() - at);
            splitter.Append(ByteSpan(bytes).subspan(at, n));
            for (;;) {
                const SplitStep step = splitter.Next(handler.Beams(), handler.Cells());
                if (step.action != SplitAction::Record) {
                    // NeedMore and Discard end the work on this chunk. Any other action that is
                    // not a record loops for the next step on the same data.
                    if (step.action == SplitAction::NeedMore || step.action == SplitAction::Discard) break;
                    continue;
                }
                const ByteSpan record = splitter.RecordBytes(step);
                if (handler.HandleRecord(record, nullptr) != HandleResult::Accepted) {
                    // A rejected record is passed over with SkipSync and not Consume, and it is
                    // not announced to the dispatch.
                    splitter.SkipSync(step);
                    continue;
                }
                // The record id is byte 1 of the record and is read before Consume.
                const std::uint8_t id = record[1];
                splitter.Consume(step);
                dispatch.OnRecord(id);
            }
        }
    }

    CConfig plan;
    CZorvConf conf;
    app::AppSettings settings;
    CRecordHandler handler;
    // Declared after handler, so the handler it refers to is built first. Members are built in
    // declaration order.
    CRecordDispatch dispatch{handler, nullptr};
    std::unique_ptr<CGraphTabbedView> view;
};

// A rubber-band drag on the chart's plot, as the user zooms.
void Drag(QWidget* target, QPoint from, QPoint to)
{
    // Press, move and release are delivered synchronously with sendEvent. The move reports the
    // left button held, as a drag does.
    QMouseEvent press(QEvent::MouseButtonPress, from, target->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, target->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

QAction* MenuItem(QMenu* menu, const char* text)
{
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1String(text)) return a;
    return nullptr;
}

double LastPlottedX(const CSingleSweepView* page)
{
    // Returns the largest x among points whose y is not NaN, or -1 when the subset has none.
    double last = -1.0;
    for (const auto& [x, y] : page->Chart().PlottedPoints(0))
        if (!std::isnan(y)) last = std::max(last, x);
    return last;
}

CCurrentData Decoded(const sim::Record& record)
{
    // Decodes one record with default settings, giving the value the page should show for it.
    CCurrentData d;
    RecordDecodeSettings settings;
    d.Decode(ByteSpan(record), settings, nullptr);
    return d;
}

} // namespace

class GraphViewTest : public QObject
{
    Q_OBJECT

private slots:
    void velocityPageShowsTheDecodedValues()
    {
        Fixture f(10);
        const Stream stream = MakeStream(200);
        f.Feed(stream.bytes);
        CSingleSweepView* velocity = f.view->Page(GraphKind::Velocity);
        QCOMPARE(f.view->ActivePage(), velocity);
        // 10 s × 64 Hz = 640 points in the sweep.
        QCOMPARE(velocity->Points(), std::size_t{640});
        QCOMPARE(velocity->Chart().SubsetLabel(0), QStringLiteral("Beam 1"));

        // Nothing is drawn per record: the display timer brings the new points.
        QVERIFY(velocity->Chart().PlottedPoints(0).size() < 200);
        f.view->FlushActive();
        for (int beam = 0; beam < 3; ++beam) {
            const auto plotted = velocity->Chart().PlottedPoints(beam);
            // After the flush, each beam holds all 200 records at x = k / 64. For example, record
            // 64 sits at 1.0 s.
            QCOMPARE(plotted.size(), stream.velocity.size());
            for (std::size_t k = 0; k < plotted.size(); ++k) {
                const double expected = Decoded(stream.velocity[k]).Cell(0).velocity[static_cast<std::size_t>(beam)];
                QCOMPARE(plotted[k].first, static_cast<double>(k) / 64.0);
                QCOMPARE(plotted[k].second, expected);
            }
        }
        // Hidden pages hold their samples undrawn.
        CSingleSweepView* amplitude = f.view->Page(GraphKind::Amplitude);
        // Beam 1 amplitude of sample 5 is 40 + 5 % 50 = 45. It is stored but not drawn.
        QCOMPARE(amplitude->Chart().Point(0, 5).y, 45.0);
        // Only the sweep's first point has been drawn on the hidden page.
        QCOMPARE(amplitude->Chart().PlottedPoints(0).size(), std::size_t{1});
    }

    void systemPagesTakeTheirRateAndRoute_data()
    {
        QTest::addColumn<int>("startCommand");
        QTest::addColumn<int>("soundSpeedPoints");
        QTest::addColumn<double>("firstPressure");
        // The serial run gets sound speed from four system records. Its first pressure is 10000
        // read as 10.0.
        QTest::newRow("serial run") << 1 << 4 << 10.0;
        // The sensors-only run routes no sound speed. The system records set no pressure, so the
        // first pressure is 0.0.
        QTest::newRow("sensors only") << 0 << 0 << 0.0;
    }

    void systemPagesTakeTheirRateAndRoute()
    {
        QFETCH(int, startCommand);
        QFETCH(int, soundSpeedPoints);
        QFETCH(double, firstPressure);
        Fixture f(10, startCommand);
        f.Feed(MakeStream(200).bytes); // system records at samples 0, 64, 128, 192
        CSingleSweepView* temperature = f.view->Page(GraphKind::Temperature);
        QCOMPARE(temperature->Points(), std::size_t{10}); // 10 s at one per second
        QCOMPARE(temperature->NextIndex(), std::size_t{4});
        // The second system point lies at 1 s, at one point per second.
        QCOMPARE(temperature->Chart().Point(0, 1).x, 1.0);
        // The system record after sample 64 has temperature 1234 + 64 = 1298, shown as 12.98.
        QCOMPARE(temperature->Chart().Point(0, 1).y, 12.98);
        // The third system record has battery 132, shown as 13.2.
        QCOMPARE(f.view->Page(GraphKind::Battery)->Chart().Point(0, 2).y, 13.2);
        QCOMPARE(f.view->Page(GraphKind::SoundSpeed)->NextIndex(), std::size_t(soundSpeedPoints));
        // Pressure: the velocity data's, or in a sensors-only run the system data's.
        QCOMPARE(f.view->Page(GraphKind::Pressure)->Chart().Point(0, 0).y, firstPressure);
    }

    void aFullSweepStartsAgainAtZero()
    {
        // 1 s × 64 Hz gives a sweep of 64 points.
        Fixture f(1); // 64 points
        const Stream stream = MakeStream(70);
        f.Feed(stream.bytes);
        CSingleSweepView* velocity = f.view->Page(GraphKind::Velocity);
        // 70 samples in a 64-point sweep wrap once: records 64 to 69 land at indices 0 to 5, and
        // the next index is 6.
        QCOMPARE(velocity->NextIndex(), std::size_t{6});
        QCOMPARE(velocity->Chart().Point(0, 0).x, 0.0);
        QCOMPARE(velocity->Chart().Point(0, 0).y, Decoded(stream.velocity[64]).Cell(0).velocity[0]);
        QCOMPARE(velocity->Chart().Point(0, 5).y, Decoded(stream.velocity[69]).Cell(0).velocity[0]);
        // The point after the newest one is cleared to kNoData, which marks where the sweep is
        // writing.
        QCOMPARE(velocity->Chart().Point(0, 6).x, kNoData);
    }

    void frozenPagesDropSamplesAndContinue()
    {
        Fixture f(10);
        const Stream stream = MakeStream(30);
        CSingleSweepView* velocity = f.view->Page(GraphKind::Velocity);
        f.Feed(std::vector<std::uint8_t>(stream.bytes.begin(), stream.bytes.end()));
        QCOMPARE(velocity->NextIndex(), std::size_t{30});
        // While frozen, the five fed samples are dropped and the next index stays at 30.
        f.view->ToggleFreezeAll();
        f.Feed(MakeStream(5).bytes);
        QCOMPARE(velocity->NextIndex(), std::size_t{30});
        f.view->ToggleFreezeAll();
        f.Feed(MakeStream(1).bytes);
        QCOMPARE(velocity->NextIndex(), std::size_t{31});
        // After unfreezing, the next sample lands at index 30, right after the frozen position.
        QCOMPARE(velocity->Chart().Point(0, 30).y, Decoded(MakeStream(1).velocity[0]).Cell(0).velocity[0]);
    }

    void contextMenuFollowsTheRun()
    {
        Fixture f(10);
        // The caller owns the returned menu, so it is deleted at the end. "Preserve" is the only
        // item disabled here.
        QMenu* menu = f.view->ActivePage()->BuildContextMenu();
        QStringList items;
        for (QAction* a : menu->actions()) items << a->text() + (a->isEnabled() ? "" : "(off)");
        QCOMPARE(items.join('|'), QStringLiteral("&Clear|Undo &Zoom|&Freeze|Freeze &All|&Preserve(off)|&Scaling...|"
                                                 "C&ustomization...|E&xport..."));
        // Index 3 is "Freeze &All" in the order checked above. It freezes other pages too, such as
        // Heading.
        menu->actions()[3]->trigger(); // Freeze All
        QVERIFY(f.view->Page(GraphKind::Heading)->FrozenAll());
        delete menu;
    }

    void scalingDialogSetsSpanAndRange()
    {
        Fixture f(10);
        CSingleSweepView* page = f.view->ActivePage();
        // RunScalingDialog blocks in the dialog's event loop. A zero-delay single shot runs inside
        // that loop and fills in the fields while the dialog is modal.
        QTimer::singleShot(0, [] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            auto* span = dlg->findChild<QLineEdit*>("timeSpan");
            span->selectAll();
            QTest::keyClicks(span, "0");
            auto* maximum = dlg->findChild<QLineEdit*>("maximum");
            maximum->selectAll();
            QTest::keyClicks(maximum, "3");
            dlg->accept();
        });
        page->RunScalingDialog();
        // A time span of 0 becomes 1 s, for every page and the settings.
        QCOMPARE(f.settings.timeSpan, 1);
        QCOMPARE(f.view->Page(GraphKind::Heading)->TimeSpan(), 1u);
        // The span is raised to 1 s, so 1 s × 64 Hz = 64 points.
        QCOMPARE(page->Points(), std::size_t{64});
        QCOMPARE(page->Range(gui::charts::Axis::Left).max, 3.0);
        QCOMPARE(page->Chart().YRange(gui::charts::Axis::Left).max, 3.0);
    }

    // After a zoom and "Undo Zoom" the sweep redraws over its whole span again.
    void undoZoomGivesTheWholeSpanBack()
    {
        Fixture f(10);
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        CSingleSweepView* velocity = f.view->ActivePage();
        QSignalSpy zoomed(&velocity->Chart(), &gui::charts::CChart::Zoomed);
        // The chart's first child widget is taken as the plot that receives mouse drags.
        auto* plot = velocity->Chart().findChild<QWidget*>();
        QVERIFY(plot);
        // The drag covers about an eighth to a quarter of the 10 s span, so the zoomed x maximum
        // stays below 3 s.
        Drag(plot, QPoint(plot->width() / 8, plot->height() / 3), QPoint(plot->width() / 4, plot->height() * 2 / 3));
        QVERIFY(zoomed.wait(1000));
        const double zoomedMax = velocity->Chart().XRange().max;
        QVERIFY2(zoomedMax < 3.0, qPrintable(QString::number(zoomedMax)));

        std::unique_ptr<QMenu> menu(velocity->BuildContextMenu());
        MenuItem(menu.get(), "Undo &Zoom")->trigger();
        // Undoing the zoom restores the full 10 s span.
        QCOMPARE(velocity->Chart().XRange().max, 10.0);

        // Six samples per display tick, as at 64 Hz, up to x = 299/64 s.
        f.view->findChild<QTimer*>(QStringLiteral("displayTimer"))->stop();
        // 50 ticks × 6 samples = 300 samples. The last one, index 299, lies at 299 / 64 ≈ 4.67 s.
        for (int tick = 0; tick < 50; ++tick) {
            f.Feed(MakeStream(6).bytes);
            f.view->FlushActive();
        }
        QCOMPARE(LastPlottedX(velocity), 299.0 / 64.0);
        QCOMPARE(velocity->Chart().PlottedPoints(0).size(), std::size_t{300});
    }

    // A page shown for the first time, or a resized window, redraws at the
    // stride of its own plot width.
    void strideFollowsThePlotWidth()
    {
        // 120 s × 64 Hz = 7680 points. The sweepArithmetic row gives a stride of 15 for a
        // 500-pixel plot.
        Fixture f(120); // 7680 points: a stride above 1 on any screen
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        CSingleSweepView* amplitude = f.view->Page(GraphKind::Amplitude);
        f.view->setCurrentWidget(amplitude);
        QTRY_VERIFY(amplitude->Chart().PlotWidth() > 100);
        QTRY_COMPARE(amplitude->Stride(), RedrawStride(64.0, 120.0, amplitude->Chart().PlotWidth()));

        // One stride of samples after the sweep's first point is drawn at the next tick.
        f.view->findChild<QTimer*>(QStringLiteral("displayTimer"))->stop();
        const int stride = amplitude->Stride();
        // The first sample is flushed alone, then exactly one stride more. For a stride of 15,
        // that leaves 16 drawn points.
        f.Feed(MakeStream(1).bytes);
        f.view->FlushActive();
        f.Feed(MakeStream(stride).bytes);
        f.view->FlushActive();
        QCOMPARE(amplitude->Chart().PlottedPoints(0).size(), static_cast<std::size_t>(stride + 1));

        const int before = amplitude->Chart().PlotWidth();
        // Doubling the window widens the plot, so the stride must fall below the one measured
        // before.
        f.view->resize(2 * f.view->width(), f.view->height());
        QTRY_VERIFY(amplitude->Chart().PlotWidth() > before);
        QTRY_COMPARE(amplitude->Stride(), RedrawStride(64.0, 120.0, amplitude->Chart().PlotWidth()));
        QVERIFY(amplitude->Stride() < stride);
    }

    // "Customization..." keeps what it set on both axes, not only on the one
    // under the pointer.
    void customizationKeepsBothAxes()
    {
        Fixture f(10);
        CSingleSweepView* analog = f.view->Page(GraphKind::AnalogInputs);
        f.view->setCurrentWidget(analog);
        // The axis not under the pointer is chosen, so the test checks that edits to it persist
        // too.
        const gui::charts::Axis other = analog->Chart().AxisUnderPointer() == gui::charts::Axis::Left
                                            ? gui::charts::Axis::Right
                                            : gui::charts::Axis::Left;
        // The dialog's fields are found by names built from this prefix, such as "yLeftMin".
        const QString prefix = other == gui::charts::Axis::Left ? "yLeft" : "yRight";
        QTimer::singleShot(0, [prefix] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            auto* minimum = dlg->findChild<QLineEdit*>(prefix + "Min");
            auto* maximum = dlg->findChild<QLineEdit*>(prefix + "Max");
            QVERIFY(minimum && maximum);
            minimum->setText("100");
            maximum->setText("200");
            dlg->accept();
        });
        std::unique_ptr<QMenu> menu(analog->BuildContextMenu());
        MenuItem(menu.get(), "C&ustomization...")->trigger();
        // The new range must reach both the drawn chart and the page's stored range.
        QCOMPARE(analog->Chart().YRange(other), (gui::charts::AxisRange{100.0, 200.0}));
        QCOMPARE(analog->Range(other), (gui::charts::AxisRange{100.0, 200.0}));
    }

    // Gaining the focus and a document update draw the active page at once,
    // not at the next display tick.
    void focusAndDocumentUpdateRedrawTheActivePage()
    {
        Fixture f(10);
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        // With the display timer stopped, only the focus change and the document update can draw.
        f.view->findChild<QTimer*>(QStringLiteral("displayTimer"))->stop();
        CSingleSweepView* velocity = f.view->ActivePage();
        f.Feed(MakeStream(20).bytes);
        // Feeding data alone draws only the sweep's first point.
        QCOMPARE(velocity->Chart().PlottedPoints(0).size(), std::size_t{1}); // the sweep's first point only
        f.view->DocumentUpdated();
        QCOMPARE(velocity->Chart().PlottedPoints(0).size(), std::size_t{20});

        f.Feed(MakeStream(20).bytes);
        QCOMPARE(velocity->Chart().PlottedPoints(0).size(), std::size_t{20});
        // Activating another window and then the view's chart gives the chart a fresh focus gain,
        // which must draw the 20 new samples (40 in total).
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        f.view->activateWindow();
        velocity->Chart().setFocus();
        QTRY_COMPARE(velocity->Chart().PlottedPoints(0).size(), std::size_t{40});
    }

    // The span is bounded by the graphs' point budget: a huge stored value
    // starts at the cap, and the dialog says why it takes no more.
    void timeSpanIsCappedByThePointBudget()
    {
        // A stored span of two billion seconds is clamped at construction, both for the span and
        // for the points.
        Fixture huge(2000000000);
        QCOMPARE(huge.view->ActivePage()->TimeSpan(), static_cast<unsigned>(app::kMaxTimeSpanSeconds));
        QCOMPARE(huge.view->ActivePage()->Points(), static_cast<std::size_t>(app::kSweepPointBudget));

        Fixture f(10);
        CSingleSweepView* page = f.view->ActivePage();
        QString warning;
        QString spanAfterWarning;
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            auto* span = dlg->findChild<QLineEdit*>("timeSpan");
            // 86400 s is over the cap. The nested single shots are queued before accept, so they
            // run inside the warning box's loop and then inside the dialog's own loop again.
            span->setText("86400");
            QTimer::singleShot(0, [&, dlg, span] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                warning = box->text();
                box->accept();
                QTimer::singleShot(0, [&, dlg, span] {
                    // The refused dialog is still open and its field has been put back to the cap.
                    QVERIFY(dlg->isVisible()); // refused: the dialog stays
                    spanAfterWarning = span->text();
                    dlg->accept();
                });
            });
            dlg->accept();
        });
        page->RunScalingDialog();
        QCOMPARE(warning, QStringLiteral("1800 s is the longest time span: a longer one would hold more points than "
                                         "the graphs can keep."));
        QCOMPARE(spanAfterWarning, QStringLiteral("1800"));
        QCOMPARE(f.settings.timeSpan, 1800);
        // 1800 s × 64 Hz = 115200 points.
        QCOMPARE(page->Points(), std::size_t{1800 * 64});
    }

    void sweepArithmetic_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<uint>("span");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("stride");
        // Even 0.5 Hz over 1 s gives one point and a stride of 1.
        QTest::newRow("1 s at a 2 s compass interval") << 0.5 << 1u << 500 << 1 << 1;
        QTest::newRow("10 s at 64 Hz") << 64.0 << 10u << 500 << 640 << 1;
        QTest::newRow("120 s at 64 Hz") << 64.0 << 120u << 500 << 7680 << 15;
        QTest::newRow("128 Hz") << 128.0 << 1u << 500 << 128 << 2;
        // With no plot width yet, the stride equals the whole point count, 640.
        QTest::newRow("no plot width yet") << 64.0 << 10u << 0 << 640 << 640;
    }

    void sweepArithmetic()
    {
        QFETCH(double, rate);
        QFETCH(uint, span);
        QFETCH(int, width);
        QFETCH(int, points);
        QFETCH(int, stride);
        QCOMPARE(SweepPoints(span, rate), static_cast<std::size_t>(points));
        QCOMPARE(RedrawStride(rate, span, width), stride);
    }

    // Input 1 fast from the velocity data, input 2 slow from the system data,
    // each through its own scaling; an input that is off gets no point.
    void analogInputsPageShowsScaledInputs()
    {
        Fixture f(10);
        f.plan.analogIn1 = static_cast<int>(AnalogInputMode::Fast);
        f.plan.analogIn2 = static_cast<int>(AnalogInputMode::Slow);
        f.conf.SetAnalogInputModes(AnalogInputMode::Fast, AnalogInputMode::Slow);
        // The handler is restarted with settings made from the new modes, so it reads the analog
        // inputs in the records that follow.
        f.handler.Start(MakeOnlineRunSettings(f.conf));
        // Input 1: 0-5 V as 0-100; input 2 keeps the raw count.
        f.settings.analogScaling[0].unitMax = 100.0;
        f.settings.analogScaling[0].label = "Turbidity";
        // The view is told that the scaling changed, so the label and the left range take the new
        // values.
        f.view->AnalogScalingChanged();
        CSingleSweepView* analog = f.view->Page(GraphKind::AnalogInputs);
        QCOMPARE(analog->Chart().SubsetLabel(0), QStringLiteral("Turbidity"));
        QCOMPARE(analog->Range(gui::charts::Axis::Left).max, 100.0);

        std::vector<std::uint8_t> bytes;
        for (int i = 0; i < 3; ++i) {
            sim::SystemSample y;
            y.temperature = 1500;
            y.analog = static_cast<std::uint16_t>(1000 + i);
            const sim::Record system = sim::BuildSystem(y);
            bytes.insert(bytes.end(), system.begin(), system.end());
            sim::VelocitySample v;
            v.counter = static_cast<std::uint8_t>(i);
            // 13107 counts per volt: 13107, 26214 and 39321 counts. On the 0–100 scale these show
            // as 20, 40 and 60.
            v.analog1 = static_cast<std::uint16_t>(13107 * (i + 1)); // 1, 2, 3 V
            v.analog2 = 777;                                         // not sampled fast: ignored
            const sim::Record velocity = sim::BuildVelocity(v, 3);
            bytes.insert(bytes.end(), velocity.begin(), velocity.end());
        }
        f.Feed(bytes);
        QCOMPARE(analog->NextIndex(), std::size_t{3});
        f.view->setCurrentWidget(analog);
        f.view->FlushActive();
        const auto input1 = analog->Chart().PlottedPoints(0);
        const auto input2 = analog->Chart().PlottedPoints(1);
        QCOMPARE(input1.size(), std::size_t{3});
        QCOMPARE(input2.size(), std::size_t{3});
        for (std::size_t k = 0; k < 3; ++k) {
            QCOMPARE(input1[k].first, static_cast<double>(k) / 64.0);
            // The small tolerance allows for rounding in the scaling from counts.
            QVERIFY(std::abs(input1[k].second - 20.0 * static_cast<double>(k + 1)) < 1e-4);
            // Input 2 keeps the raw count of each system record: 1000, 1001, 1002.
            QCOMPARE(input2[k].second, 1000.0 + static_cast<double>(k));
        }

        // Input 2 switched off: its subset stays empty.
        f.plan.analogIn2 = static_cast<int>(AnalogInputMode::None);
        f.conf.SetAnalogInputModes(AnalogInputMode::Fast, AnalogInputMode::None);
        f.handler.Start(MakeOnlineRunSettings(f.conf));
        // The graphs are cleared before feeding again, so the counts start from zero.
        f.view->ClearAllGraphs();
        f.Feed(bytes);
        f.view->FlushActive();
        QCOMPARE(analog->Chart().PlottedPoints(0).size(), std::size_t{3});
        QCOMPARE(analog->Chart().PlottedPoints(1).size(), std::size_t{0});

        // A mode the instrument does not know is no input either.
        f.plan.analogIn2 = 3;
        f.view->ClearAllGraphs();
        f.Feed(bytes);
        f.view->FlushActive();
        QCOMPARE(analog->Chart().PlottedPoints(0).size(), std::size_t{3});
        QCOMPARE(analog->Chart().PlottedPoints(1).size(), std::size_t{0});
    }

    // A plan that turns the IMU on gives the velocity page three more
    // subsets; they take the scheme's next colours, the first three keep theirs.
    void subsetsAddedLaterTakeTheSchemeColours()
    {
        Fixture f(10);
        CSingleSweepView* velocity = f.view->Page(GraphKind::Velocity);
        // A colour set on subset 0 stands for a user's customisation.
        velocity->Chart().SetSubsetColor(0, QColor(0x123456)); // as customised by the user
        f.plan.imuEnabled = 1;
        f.plan.imuDataType = 3;
        f.view->ConfigurationPrepared();
        // The three beams plus the three subsets added by the IMU make six.
        QCOMPARE(velocity->Chart().SubsetCount(), 6);
        const gui::ColorScheme& scheme = gui::SchemeColors(f.settings.colorScheme);
        QCOMPARE(velocity->Chart().SubsetColor(0), QColor(0x123456));
        for (int i = 1; i < 6; ++i) QCOMPARE(velocity->Chart().SubsetColor(i), scheme.subsets[static_cast<std::size_t>(i)]);
        // A new scheme colours them all.
        f.settings.colorScheme = 0;
        // SetupAllGraphs with true recolours every subset from scheme 0, including the customised
        // one.
        f.view->SetupAllGraphs(true);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(velocity->Chart().SubsetColor(i), gui::SchemeColors(0).subsets[static_cast<std::size_t>(i)]);
    }

    void defaultRangesAndLabels()
    {
        // The pairs give the velocity range for each lag. The range steps down from 7 at 12 to
        // 0.01 at 2000, and 2001 gives 0.3 again.
        const std::vector<std::pair<int, double>> lags{{12, 7}, {13, 4}, {30, 2}, {50, 1}, {130, 0.3},
                                                       {300, 0.1}, {2000, 0.01}, {2001, 0.3}};
        for (const auto& [lag, range] : lags) QCOMPARE(VelocityRange(lag), range);
        QCOMPARE(RateFromCode(6), 64.0);
        QCOMPARE(RateFromCode(9), 1.0);
        // Coordinate system 0 labels East, North, Up, and true adds X, Y, Z. System 2 labels
        // beams, one per beam.
        QCOMPARE(VelocityLabels(0, 3, false), (std::vector<std::string>{"East", "North", "Up"}));
        QCOMPARE(VelocityLabels(1, 3, true), (std::vector<std::string>{"East", "North", "Up", "X", "Y", "Z"}));
        QCOMPARE(VelocityLabels(2, 2, false), (std::vector<std::string>{"Beam 1", "Beam 2"}));
    }
};

QTEST_MAIN(GraphViewTest)
#include "GraphViewTest.moc"
