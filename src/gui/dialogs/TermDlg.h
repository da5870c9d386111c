#pragma once
// CTermDlg, "Terminal": the user talks to the instrument directly on the open
// port. Typed keys and command lines go to the line as they are, received
// bytes are shown as text or as a hexadecimal dump, a break can be sent,
// command files played and the session logged. Its reader thread hands
// received bytes to the window through queued calls; the window never waits
// on the line except for the short break and its closing.

#include "app/UserInterfacePort.h"
#include "service/CommandFile.h"
#include "service/TerminalSession.h"
#include "service/TerminalText.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace kestra {
class CZorvComm;
}

namespace kestra::gui {

class CTermREdit;

// What the window asks of the program around it.
struct TermDlgHooks {
    std::function<void(const std::string&)> message;
    std::function<std::optional<std::string>(const app::FileRequest&)> chooseOpenFile;
    std::function<std::optional<std::string>(const app::FileRequest&)> chooseSaveFile;
    std::function<void(const std::string&)> connectionStatus;
};

class CTermDlg final : public QDialog
{
    Q_OBJECT
public:
    CTermDlg(CZorvComm& link, TermDlgHooks hooks, QWidget* parent = nullptr);
    ~CTermDlg() override;

    CTermREdit* TextArea() const { return text_; }
    QLineEdit* CommandEdit() const { return command_; }
    QPushButton* SendButton() const { return send_; }
    QPushButton* ClearButton() const { return clear_; }
    QPushButton* CommandFileButton() const { return commandFile_; }
    QPushButton* BreakButton() const { return break_; }
    QPushButton* LogButton() const { return log_; }
    QPushButton* DoneButton() const { return doneButton_; }
    QCheckBox* EchoBox() const { return echo_; }
    QCheckBox* BinaryBox() const { return binary_; }
    QCheckBox* HexBox() const { return hex_; }
    QString ShownText() const;
    bool ReaderRunning() const { return session_->Running(); }

    // Sends a command line as "&Send" does.
    void SendCommandText(const std::string& text);

public slots:
    // Closes only once the reader thread has ended.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void StartSession();
    bool StopSession();
    void Show(ByteSpan bytes, TerminalColour colour);
    void OnTyped(const QByteArray& bytes);
    void OnSend();
    void OnBreak();
    void OnLog();
    void OnCommandFile();
    void PlayNext();
    void OnBinaryMode(bool on);
    void OnClear();
    void DrainReceived();
    void OnPortLost();
    void OnLogFailed(const std::string& path);
    void ShowLogState(bool logging, const std::string& path);
    void Status(const char* text);

    CZorvComm& link_;
    TermDlgHooks hooks_;
    CTerminalRenderer renderer_;
    CCommandFilePlayer player_;
    QTimer playTimer_;

    std::mutex pendingMutex_;
    std::vector<std::uint8_t> pending_; // received, not yet shown
    std::unique_ptr<CTerminalSession> session_;
    bool started_ = false;

    CTermREdit* text_;
    QPushButton* clear_;
    QPushButton* commandFile_;
    QPushButton* break_;
    QPushButton* log_;
    QLineEdit* command_;
    QCheckBox* echo_;
    QCheckBox* binary_;
    QCheckBox* hex_;
    QPushButton* send_;
    QPushButton* doneButton_;
};

} // namespace kestra::gui
