#pragma once
// The data conversion window: input files with their times, the options, the
// output folder and names, a time span, per-file progress, the converted files
// and their outputs to view. Conversions run on worker threads, several files
// at once, and can be cancelled; the window stays responsive.

#include "app/ConversionBatch.h"
#include "app/ConversionJob.h"
#include "formats/ZorvConf.h"
#include "service/AnalogInput.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestra::gui {

struct ConversionDlgContext {
    // What a repaired copy takes for a missing configuration: the current plan's.
    CZorvConf repairConfiguration;
    std::array<CAnalogInput, 2> analogInputs{};
    bool extendedMode = false;
    unsigned jobs = 0; // files converted at once; 0: the number of cores
    // Opens a file with the platform's default application.
    std::function<bool(const QString&)> openFile;
    // Shows a message (CR breaks lines); an OK/Cancel question when `question`.
    std::function<bool(const QString& text, bool question)> ask;
};

class CConversionDlg final : public QDialog
{
    Q_OBJECT
public:
    explicit CConversionDlg(ConversionDlgContext context, QWidget* parent = nullptr);
    ~CConversionDlg() override;

    // Opens each file (with the repair offer) and adds or updates its entry.
    void AddFiles(const QStringList& paths);
    bool Busy() const { return m_running; }

    QTreeWidget* InputList() const { return m_inputs; }
    QTreeWidget* ConvertedList() const { return m_converted; }
    QPushButton* ConvertButton() const { return m_convert; }
    QPushButton* CancelButton() const { return m_cancel; }
    QPushButton* ViewButton() const { return m_view; }
    QComboBox* ViewChoice() const { return m_viewChoice; }
    QComboBox* FormatChoice() const { return m_format; }
    QLineEdit* FolderEdit() const { return m_folder; }
    QProgressBar* FileProgress(int row) const;

signals:
    void ConversionsFinished();

protected:
    void reject() override;

private:
    struct Input {
        QString path;
        std::optional<RecordTime> start, stop;
        long long size = 0;
        QString comment;
    };
    struct Outcome {
        bool ok = false;
        QString message, warning, base;
        ConversionResult result;
    };

    void OnAddFile();
    void OnRemove();
    void OnConvert();
    void OnCancel();
    void OnView();
    void OnBrowseFolder();
    void OnSelectionChanged();
    void OnConvertedSelected();
    void FileDone(int row, const Outcome& outcome);
    void BatchEnded();
    void UpdateButtons();
    void ShowNames();
    app::ConversionChoices Choices() const;

    ConversionDlgContext m_context;
    std::vector<Input> m_files;
    QTreeWidget* m_inputs;
    QTreeWidget* m_converted;
    QPushButton *m_add, *m_remove, *m_selectAll, *m_convert, *m_cancel, *m_view, *m_done, *m_browse;
    QCheckBox *m_header, *m_velocity, *m_sensors, *m_checksum, *m_burstFiles, *m_analogScaling, *m_showPaths, *m_span;
    QComboBox* m_format;
    QComboBox* m_viewChoice;
    QLineEdit *m_prefix, *m_postfix, *m_folder;
    QDateTimeEdit *m_from, *m_to;
    QProgressBar* m_total;
    QLabel* m_status;

    app::CConversionBatch m_batch;
    bool m_running = false;
    bool m_runAll = true; // the running conversion has no time span
    std::vector<int> m_runRows; // the input rows of the running conversion
    bool m_spanAvailable = false; // one selected file with both times
    std::vector<QString> m_errors;
    std::vector<std::vector<std::string>> m_viewPaths;
};

} // namespace kestra::gui
