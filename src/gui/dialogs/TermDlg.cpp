/*
 * Runs the terminal dialog around a CTerminalSession whose reader thread reports received bytes,
 * log failures and port loss through callbacks set in StartSession. Those callbacks touch no
 * widget. Received bytes are appended to pending_ under pendingMutex_, and a queued DrainReceived
 * later moves them to the text area on the GUI thread, while log failure and port loss are queued
 * the same way. Outgoing bytes come from typed keys, the command line and command-file playback,
 * which a single-shot timer paces step by step. The session starts on the first show and is
 * stopped in done, which keeps the window open while the reader cannot be ended.
 */
#include "gui/dialogs/TermDlg.h"

#include "gui/GuiTexts.h"
#include "gui/dialogs/TermREdit.h"
#include "link/ZorvComm.h"
#include "service/TerminalTexts.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {

constexpr int kDumpColumns = 70; // a dump line and a little room
constexpr int kTextRows = 24;

QPushButton* Button(const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    // Enter belongs to the command line and the text area, never to a button.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

CTermDlg::CTermDlg(CZorvComm& link, TermDlgHooks hooks, QWidget* parent)
    : QDialog(parent),
      link_(link),
      hooks_(std::move(hooks)),
      session_(std::make_unique<CTerminalSession>(link)),
      text_(new CTermREdit(this)),
      clear_(Button(TermClearAll, this)),
      commandFile_(Button(TermCommandFile, this)),
      break_(Button(TermSendBreak, this)),
      log_(Button(terminal::LogFileButton, this)),
      command_(new QLineEdit(this)),
      echo_(new QCheckBox(QString::fromLatin1(TermEcho), this)),
      binary_(new QCheckBox(QString::fromLatin1(TermBinary), this)),
      hex_(new QCheckBox(QString::fromLatin1(TermHexCommands), this)),
      send_(Button(TermSend, this)),
      doneButton_(Button(TermDone, this))
{
    setObjectName(QStringLiteral("TermDlg"));
    setWindowTitle(QString::fromLatin1(terminal::Title));
    setSizeGripEnabled(true);
    setWindowFlag(Qt::WindowMaximizeButtonHint);

    const QFontMetrics fm(text_->font());
    // Minimum size from the font, e.g. a '0' 8 px wide and 16 px line spacing give 560 by 384
    // pixels.
    text_->setMinimumSize(fm.horizontalAdvance(QLatin1Char('0')) * kDumpColumns, fm.lineSpacing() * kTextRows);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(clear_);
    buttons->addWidget(commandFile_);
    buttons->addWidget(break_);
    buttons->addWidget(log_);
    buttons->addStretch();

    auto* label = new QLabel(QString::fromLatin1(TermCommandLabel), this);
    label->setBuddy(command_);
    auto* commandRow = new QHBoxLayout;
    commandRow->addWidget(label);
    commandRow->addWidget(command_, 1);
    commandRow->addWidget(send_);

    auto* options = new QHBoxLayout;
    options->addWidget(echo_);
    options->addWidget(binary_);
    options->addWidget(hex_);
    options->addStretch();
    options->addWidget(doneButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addLayout(buttons);
    layout->addLayout(commandRow);
    layout->addLayout(options);

    connect(text_, &CTermREdit::Typed, this, &CTermDlg::OnTyped);
    connect(command_, &QLineEdit::returnPressed, this, &CTermDlg::OnSend);
    connect(send_, &QPushButton::clicked, this, &CTermDlg::OnSend);
    connect(break_, &QPushButton::clicked, this, &CTermDlg::OnBreak);
    connect(log_, &QPushButton::clicked, this, &CTermDlg::OnLog);
    connect(commandFile_, &QPushButton::clicked, this, &CTermDlg::OnCommandFile);
    connect(binary_, &QCheckBox::toggled, this, &CTermDlg::OnBinaryMode);
    connect(clear_, &QPushButton::clicked, this, &CTermDlg::OnClear);
    connect(doneButton_, &QPushButton::clicked, this, &QDialog::accept);
    // Single-shot: PlayNext restarts it with each step's own delay, so only one step is ever
    // pending.
    playTimer_.setSingleShot(true);
    connect(&playTimer_, &QTimer::timeout, this, &CTermDlg::PlayNext);
}

CTermDlg::~CTermDlg()
{
    // Stopped first so that PlayNext cannot fire while the dialog is being torn down.
    playTimer_.stop();
    session_.reset(); // the reader must end before the window's members go
}

QString CTermDlg::ShownText() const { return text_->toPlainText(); }

void CTermDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A later show after a hide must not start a second session.
    if (!started_) {
        started_ = true;
        StartSession();
        text_->setFocus();
    }
}

void CTermDlg::Status(const char* text)
{
    if (hooks_.connectionStatus) hooks_.connectionStatus(text);
}

void CTermDlg::StartSession()
{
    CTerminalSession::Events events;
    // Runs on the reader thread.
    events.received = [this](ByteSpan bytes) {
        std::lock_guard lock(pendingMutex_);
        // The buffer is empty only when no DrainReceived is pending, since DrainReceived empties
        // it. A batch arriving before that call runs is only appended, and the one queued call
        // shows both.
        const bool first = pending_.empty();
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        // One queued call per batch: a fast line cannot flood the event queue.
        if (first) QMetaObject::invokeMethod(this, &CTermDlg::DrainReceived, Qt::QueuedConnection);
    };
    events.logFailed = [this](const std::string& path) {
        // The path is copied into the queued lambda because the reference need not outlive the
        // reader's call.
        QMetaObject::invokeMethod(this, [this, path] { OnLogFailed(path); }, Qt::QueuedConnection);
    };
    events.portLost = [this] { QMetaObject::invokeMethod(this, &CTermDlg::OnPortLost, Qt::QueuedConnection); };
    // Connected is reported only when the session starts. A failed start leaves the status
    // untouched.
    if (session_->Start(std::move(events))) Status(terminal::Connected);
}

bool CTermDlg::StopSession()
{
    playTimer_.stop();
    player_.Close();
    // With no reader running, the stop returns at once and needs no wait cursor or Disconnected
    // status, but its result still decides whether done closes.
    if (!session_->Running()) return session_->Stop(terminal::StopWaitMs);
    // Stop may wait up to StopWaitMs, so the cursor shows the wait.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Status(terminal::Disconnected);
    const bool ended = session_->Stop(terminal::StopWaitMs);
    QApplication::restoreOverrideCursor();
    return ended;
}

void CTermDlg::done(int result)
{
    // Done, accept and reject all end here, so every way of closing waits for the reader.
    if (!StopSession()) return; // the reader is stuck in a read: stay open
    QDialog::done(result);
}

void CTermDlg::DrainReceived()
{
    std::vector<std::uint8_t> bytes;
    {
        std::lock_guard lock(pendingMutex_);
        // Swapped under the lock, so rendering happens after the lock is released and the reader
        // is not held up by painting. This leaves pending_ empty, so the next batch queues a new
        // call.
        bytes.swap(pending_);
    }
    if (!bytes.empty()) Show(bytes, TerminalColour::Received);
}

void CTermDlg::Show(ByteSpan bytes, TerminalColour colour) { text_->Apply(renderer_.Render(bytes, colour)); }

void CTermDlg::OnTyped(const QByteArray& typed)
{
    const ByteSpan bytes(reinterpret_cast<const std::uint8_t*>(typed.constData()),
                         static_cast<std::size_t>(typed.size()));
    const bool open = session_->PortOpen();
    if (open) session_->Send(bytes);
    // With the port closed, nothing is sent, but the typed bytes are still shown in the sent
    // colour whatever Echo says, so the keystroke is visible.
    if (echo_->isChecked() || !open) Show(bytes, TerminalColour::Sent);
}

void CTermDlg::SendCommandText(const std::string& text)
{
    // The Hex box is read at send time for each line, played command-file lines included.
    const std::vector<std::uint8_t> bytes = CommandTextBytes(text, hex_->isChecked());
    const bool open = session_->PortOpen();
    if (open) session_->Send(bytes);
    if (echo_->isChecked() || !open) Show(bytes, TerminalColour::Sent);
}

void CTermDlg::OnSend()
{
    // toLatin1 turns characters outside Latin-1 into '?'.
    const QByteArray text = command_->text().toLatin1();
    SendCommandText(std::string(text.constData(), static_cast<std::size_t>(text.size())));
    // Focus returns to the command line so the next line can be typed after clicking Send.
    command_->setFocus();
}

void CTermDlg::OnBreak()
{
    // A failed break is reported only when the message hook is set.
    if (!session_->SendBreak() && hooks_.message) hooks_.message(terminal::PortError);
}

void CTermDlg::ShowLogState(bool logging, const std::string& path)
{
    if (logging) {
        // While logging, the title carries the log path, which OnPortLost uses to tell whether
        // logging was on.
        setWindowTitle(QString::fromLatin1(terminal::TitleLoggingPrefix) + QString::fromStdString(path));
        log_->setText(QString::fromLatin1(terminal::StopLoggingButton));
    } else {
        setWindowTitle(QString::fromLatin1(terminal::Title));
        log_->setText(QString::fromLatin1(terminal::LogFileButtonAfterStop));
    }
}

void CTermDlg::OnLog()
{
    // The button toggles: while logging it stops the log without asking for a file.
    if (session_->Logging()) {
        session_->StopLog();
        ShowLogState(false, {});
        return;
    }
    app::FileRequest request;
    request.filter = terminal::LogFilter;
    request.defaultExtension = "log";
    request.promptOverwrite = true;
    // A missing hook counts as a cancelled choice: nothing happens.
    const auto path = hooks_.chooseSaveFile ? hooks_.chooseSaveFile(request) : std::nullopt;
    if (!path) return;
    if (!session_->StartLog(*path)) {
        if (hooks_.message) hooks_.message(terminal::FailedToOpenFile);
        return;
    }
    ShowLogState(true, *path);
}

// Reached through a queued call, so it runs on the GUI thread.
void CTermDlg::OnLogFailed(const std::string& path)
{
    ShowLogState(false, {});
    if (hooks_.message) hooks_.message(terminal::LogWriteFailed + path);
}

void CTermDlg::OnCommandFile()
{
    app::FileRequest request;
    request.title = terminal::CommandFileTitle;
    request.filter = terminal::CommandFilter;
    request.mustExist = true;
    const auto path = hooks_.chooseOpenFile ? hooks_.chooseOpenFile(request) : std::nullopt;
    if (!path) return;
    // Without this stop, a step pending from the previous file would fire into the new one, and
    // that file would run at two paces.
    playTimer_.stop();
    if (!player_.Open(*path, binary_->isChecked())) {
        if (hooks_.message) hooks_.message(*path + "\r" + terminal::FileNotFound);
        return;
    }
    // The first step is sent at once. Later steps follow from the timer.
    PlayNext();
}

void CTermDlg::PlayNext()
{
    CommandStep step;
    // When the file has no more steps, the timer is not restarted and playback ends.
    if (!player_.Next(step)) return;
    if (step.commandText) SendCommandText(step.text);
    else session_->Send(step.raw);
    playTimer_.start(static_cast<int>(step.waitAfterMs));
}

void CTermDlg::OnBinaryMode(bool on)
{
    renderer_.SetBinaryMode(on);
    // The area is cleared so that output in the old mode is not mixed with output in the new one.
    text_->clear();
}

void CTermDlg::OnClear()
{
    renderer_.Clear();
    text_->clear();
}

void CTermDlg::OnPortLost()
{
    playTimer_.stop();
    player_.Close();
    session_->EndAfterLoss(); // the reader closed the log
    // The title differs from the plain one only while logging, so that is the test for resetting
    // the log button and title.
    if (windowTitle() != QString::fromLatin1(terminal::Title)) ShowLogState(false, {});
    Status(terminal::Disconnected);
    if (hooks_.message) hooks_.message(terminal::PortError);
}

} // namespace kestra::gui
