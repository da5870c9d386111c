#pragma once
// CDataRetrievalDlg, "Recorder Data Retrieval": the recorder's files and
// usage, and the retrieval of a file (whole or in parts) or of raw memory.
// The window only shows and asks: app::CDataRetrieval does the work, on a
// worker thread while the window and its progress window stay responsive.
// After a download that stopped it offers to continue from the last
// verified block.

#include "app/DataRetrieval.h"
#include "app/JobRunner.h"
#include "gui/dialogs/DataRetrievalRules.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kestra {
class CZorvComm;
}

namespace kestra::gui {

class CProgressWindow;

struct DataRetrievalHooks {
    std::function<std::optional<std::string>(const app::FileRequest&)> chooseSaveFile;
    // Status pane 3: the port, the rate and the time-out.
    std::function<void(const std::string&)> linkStatus;
    // Where transfers run: the program's job runner; none, one of the window's own.
    app::CJobRunner* runner = nullptr;
};

class CDataRetrievalDlg final : public QDialog
{
    Q_OBJECT
public:
    CDataRetrievalDlg(CZorvComm& link, const app::RetrievalSettings& settings, DataRetrievalHooks hooks,
                      QWidget* parent = nullptr);
    ~CDataRetrievalDlg() override;

    // The settings to hand back after "Done".
    app::RetrievalSettings Settings() const;

    QTreeWidget* List() const { return list_; }
    QCheckBox* SplitBox() const { return split_; }
    QCheckBox* HeaderBox() const { return header_; }
    QLineEdit* MaxSizeEdit() const { return maxSize_; }
    QCheckBox* DumpBox() const { return dump_; }
    QCheckBox* AllBox() const { return all_; }
    QCheckBox* FatBox() const { return fat_; }
    QLineEdit* AmountEdit() const { return amount_; }
    QLineEdit* OffsetEdit() const { return offset_; }
    QCheckBox* CrcBox() const { return crc_; }
    QComboBox* BaudCombo() const { return baud_; }
    QPushButton* RetrieveButton() const { return retrieve_; }
    QPushButton* DoneButton() const { return done_; }
    QLabel* UsageLabel(int which) const { return usage_[which]; } // used, free, capacity: bytes then MB
    CProgressWindow& ProgressWindow() const { return *progress_; }
    bool Busy() const { return busy_; }
    bool Quitting() const { return quitting_; }
    // The directory has been read at least once.
    bool Listed() const { return listRead_; }

    // Reads the directory again (the window does this when it opens).
    void ReadDirectory();

public slots:
    // Never while a transfer runs: the worker uses the window's link.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ApplyRules();
    void OnAllToggled(bool on);
    void OnFatToggled(bool on);
    void OnRetrieve();
    void RetrieveFile();
    void Dump();
    void OfferResume(int index, const std::string& path, app::RetrievalOutcome outcome, bool crc);
    std::optional<RetrievalNumbers> ReadNumbers();
    // Runs `work` on the job runner's thread; the window's events go on meanwhile.
    void RunOnLink(const std::function<void()>& work);
    void ShowMessage(const std::string& text);
    bool AskYesNo(const std::string& text);

    CZorvComm& link_;
    app::RetrievalSettings settings_;
    DataRetrievalHooks hooks_;
    std::unique_ptr<app::IUiThread> ownUiThread_;
    std::unique_ptr<app::CJobRunner> ownRunner_;
    app::CJobRunner* runner_ = nullptr;
    std::unique_ptr<CProgressWindow> progress_;
    std::unique_ptr<app::CDataRetrieval> flow_;
    bool cardRecorder_ = false;
    std::uint64_t capacity_ = 0;
    bool busy_ = false;
    bool listed_ = false;
    bool listRead_ = false;
    bool quitting_ = false; // the application quit under a transfer

    QTreeWidget* list_;
    QCheckBox* split_;
    QCheckBox* header_;
    QLabel* maxSizeLabel_;
    QLineEdit* maxSize_;
    QCheckBox* dump_;
    QCheckBox* all_;
    QCheckBox* fat_;
    QLabel* amountLabel_;
    QLineEdit* amount_;
    QLabel* offsetLabel_;
    QLineEdit* offset_;
    QCheckBox* crc_;
    QComboBox* baud_;
    QPushButton* retrieve_;
    QPushButton* done_;
    QLabel* usage_[6];
};

} // namespace kestra::gui
