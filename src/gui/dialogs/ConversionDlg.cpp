/*
 * Runs the data conversion dialog. AddFiles opens each chosen file through
 * app::OpenConversionInput and lists it, keeping m_files index-aligned with the top-level items of
 * m_inputs. OnConvert gathers the selected rows and options and starts m_batch. The batch's worker
 * hooks post progress, per-file results and the end of the run back to this thread as queued
 * calls. FileDone fills the converted list and the total bar, and BatchEnded reports the collected
 * messages. reject and the destructor cancel and wait for a running batch.
 */
#include "gui/dialogs/ConversionDlg.h"

#include "conversion/ZorvFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kestra::gui {

namespace {

constexpr const char* kCaption = "Data Conversion";
constexpr const char* kChooserTitle = "Select data files";
constexpr const char* kChooserFilters =
    "Kestra files (*.kst);;Halvik data files (*.kst *.dat);;All files (*.*)";
constexpr const char* kFolderTitle = "Select Folder";
constexpr const char* kOpenFailed = "\rFile not found or invalid file type.";
// This caps the list: a new file past this count is skipped without a message, but a path that is
// already listed is still refreshed.
constexpr int kMaxInputs = 2048;
constexpr const char* kDateFormat = "MM/dd/yyyy HH:mm:ss";
// These are column indexes for the two lists; their order must match the header labels set in the
// constructor.
enum InputColumn { kName, kStart, kStop, kSize, kComment, kProgress };
enum ConvertedColumn { kConvName, kConvStart, kConvStop, kConvErrors };

QString Text(const std::string& s) { return QString::fromStdString(s); }

// RecordTime has no fraction of a second, so both conversions work to the whole second.
QDateTime ToDateTime(const RecordTime& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}
RecordTime FromDateTime(const QDateTime& d)
{
    return RecordTime{d.date().year(), d.date().month(), d.date().day(), d.time().hour(), d.time().minute(),
                      d.time().second()};
}

QCheckBox* Check(const char* text, bool on, QWidget* parent)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setChecked(on);
    return box;
}

} // namespace

CConversionDlg::CConversionDlg(ConversionDlgContext context, QWidget* parent)
    : QDialog(parent), m_context(std::move(context)), m_inputs(new QTreeWidget(this)), m_converted(new QTreeWidget(this))
{
    setObjectName(QStringLiteral("ConversionDlg"));
    setWindowTitle(QString::fromLatin1(kCaption));

    m_inputs->setHeaderLabels({tr("Name"), tr("Start time"), tr("Stop time"), tr("Size"), tr("Comment"), tr("Progress")});
    m_inputs->setRootIsDecorated(false);
    m_inputs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto [col, width] : {std::pair{kName, 100}, {kStart, 130}, {kStop, 130}, {kSize, 70}, {kComment, 160}, {kProgress, 90}})
        m_inputs->setColumnWidth(col, width);
    m_converted->setHeaderLabels({tr("Name"), tr("Start time"), tr("Stop time"), tr("Checksum errors")});
    m_converted->setRootIsDecorated(false);
    m_converted->setColumnWidth(kConvName, 100);

    auto button = [this](const char* text, const char* name) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_add = button("&Add file...", "addFile");
    m_remove = button("&Remove", "remove");
    m_selectAll = button("S&elect All", "selectAll");
    m_convert = button("Convert", "convert");
    m_cancel = button("Cancel", "cancel");
    m_view = button("&View file:", "viewFile");
    m_done = button("Done", "done");
    m_browse = button("...", "browse");

    m_header = Check("&Header", true, this);
    m_velocity = Check("&Velocity", true, this);
    m_sensors = Check("S&ensors", true, this);
    m_checksum = Check("&Checksum control", true, this);
    m_burstFiles = Check("B&urst files", false, this);
    m_analogScaling = Check("Ana&log input scaling", false, this);
    m_showPaths = Check("&Show pathnames", false, this);
    m_span = Check("Time s&pan", false, this);
    m_span->setObjectName(QStringLiteral("timeSpan"));
    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("format"));
    m_format->addItems({tr("Text files"), tr("CSV tables"), tr("NetCDF-4 (CF-1.8)")});
    m_viewChoice = new QComboBox(this);
    m_viewChoice->setObjectName(QStringLiteral("viewChoice"));
    m_prefix = new QLineEdit(this);
    m_prefix->setObjectName(QStringLiteral("prefix"));
    m_postfix = new QLineEdit(this);
    m_postfix->setObjectName(QStringLiteral("postfix"));
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("folder"));
    m_folder->setPlaceholderText(tr("the input file's folder"));
    m_from = new QDateTimeEdit(this);
    m_from->setObjectName(QStringLiteral("fromTime"));
    m_to = new QDateTimeEdit(this);
    m_to->setObjectName(QStringLiteral("toTime"));
    // The span edits start disabled; UpdateButtons enables them only while Time span is checked
    // and no run is going.
    for (QDateTimeEdit* e : {m_from, m_to}) {
        e->setDisplayFormat(QString::fromLatin1(kDateFormat));
        e->setEnabled(false);
    }
    m_total = new QProgressBar(this);
    m_total->setRange(0, 100);
    m_total->setValue(0);
    m_status = new QLabel(this);

    auto* fileButtons = new QHBoxLayout;
    for (QPushButton* b : {m_add, m_remove, m_selectAll}) fileButtons->addWidget(b);
    fileButtons->addStretch();

    auto* options = new QGroupBox(tr("Options"), this);
    auto* grid = new QGridLayout(options);
    grid->addWidget(m_header, 0, 0);
    grid->addWidget(m_velocity, 1, 0);
    grid->addWidget(m_sensors, 2, 0);
    grid->addWidget(m_checksum, 0, 1);
    grid->addWidget(m_burstFiles, 1, 1);
    grid->addWidget(m_analogScaling, 2, 1);
    grid->addWidget(m_showPaths, 3, 1);
    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setBuddy(buddy);
        return l;
    };
    grid->addWidget(label("Output for&mat:", m_format), 3, 0);
    grid->addWidget(m_format, 4, 0);
    auto* names = new QGridLayout;
    names->addWidget(label("Add prefi&x:", m_prefix), 0, 0);
    names->addWidget(m_prefix, 0, 1);
    names->addWidget(label("Add p&ostfix:", m_postfix), 0, 2);
    names->addWidget(m_postfix, 0, 3);
    names->addWidget(label("Save in &folder:", m_folder), 1, 0);
    names->addWidget(m_folder, 1, 1, 1, 3);
    names->addWidget(m_browse, 1, 4);
    names->addWidget(m_span, 2, 0);
    names->addWidget(label("&From time:", m_from), 2, 1);
    names->addWidget(m_from, 2, 2);
    names->addWidget(label("&To time:", m_to), 2, 3);
    names->addWidget(m_to, 2, 4);

    auto* convertRow = new QHBoxLayout;
    convertRow->addWidget(m_convert);
    convertRow->addWidget(m_cancel);
    convertRow->addWidget(m_total, 1);
    auto* viewRow = new QHBoxLayout;
    viewRow->addWidget(m_view);
    viewRow->addWidget(m_viewChoice, 1);
    viewRow->addStretch();
    viewRow->addWidget(m_done);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_inputs, 2);
    layout->addLayout(fileButtons);
    layout->addWidget(options);
    layout->addLayout(names);
    layout->addLayout(convertRow);
    layout->addWidget(m_status);
    layout->addWidget(m_converted, 1);
    layout->addLayout(viewRow);
    resize(760, 640);

    connect(m_add, &QPushButton::clicked, this, &CConversionDlg::OnAddFile);
    connect(m_remove, &QPushButton::clicked, this, &CConversionDlg::OnRemove);
    // Select All goes straight to the tree, and OnSelectionChanged follows from the selection
    // signal.
    connect(m_selectAll, &QPushButton::clicked, m_inputs, &QTreeWidget::selectAll);
    connect(m_convert, &QPushButton::clicked, this, &CConversionDlg::OnConvert);
    connect(m_cancel, &QPushButton::clicked, this, &CConversionDlg::OnCancel);
    connect(m_view, &QPushButton::clicked, this, &CConversionDlg::OnView);
    connect(m_done, &QPushButton::clicked, this, &CConversionDlg::reject);
    connect(m_browse, &QPushButton::clicked, this, &CConversionDlg::OnBrowseFolder);
    connect(m_showPaths, &QCheckBox::toggled, this, &CConversionDlg::ShowNames);
    connect(m_span, &QCheckBox::toggled, this, &CConversionDlg::UpdateButtons);
    connect(m_inputs, &QTreeWidget::itemSelectionChanged, this, &CConversionDlg::OnSelectionChanged);
    connect(m_converted, &QTreeWidget::itemSelectionChanged, this, &CConversionDlg::OnConvertedSelected);
    // Sets the first enabled states from the still-empty lists.
    UpdateButtons();
}

CConversionDlg::~CConversionDlg()
{
    // Cancel and then Wait, because the hooks capture this; the batch must have finished before
    // the dialog's members go away.
    m_batch.Cancel();
    m_batch.Wait();
}

QProgressBar* CConversionDlg::FileProgress(int row) const
{
    QTreeWidgetItem* item = m_inputs->topLevelItem(row);
    // Returns null when the row has no item or the item has no bar, and every caller checks for
    // that.
    return item ? qobject_cast<QProgressBar*>(m_inputs->itemWidget(item, kProgress)) : nullptr;
}

void CConversionDlg::reject()
{
    // Done while files convert stops them first; nothing is left running.
    if (Busy()) {
        // OnCancel only asks the batch to stop; Wait blocks until it has.
        OnCancel();
        m_batch.Wait();
    }
    QDialog::reject();
}

void CConversionDlg::OnAddFile()
{
    const QStringList paths = QFileDialog::getOpenFileNames(this, QString::fromLatin1(kChooserTitle), QString(),
                                                            QString::fromLatin1(kChooserFilters));
    AddFiles(paths);
}

void CConversionDlg::AddFiles(const QStringList& paths)
{
    for (const QString& chosen : paths) {
        const std::string chosenPath = chosen.toStdString();
        // The repair callback sets this, so a later failure shows the opener's own error instead
        // of "file not found".
        bool repairAccepted = false;
        app::RepairSource repair{m_context.repairConfiguration, false};
        app::OpenedInput opened =
            app::OpenConversionInput(chosenPath, m_checksum->isChecked(), repair, [&](const std::string& report) {
                repairAccepted = m_context.ask(Text(report + ConversionText::RepairOffer), true);
                return repairAccepted;
            });
        if (!opened.file) {
            m_context.ask(repairAccepted ? Text(opened.error) : Text(chosenPath) + QString::fromLatin1(kOpenFailed),
                          false);
            continue;
        }
        const std::string& path = opened.path;
        const std::unique_ptr<CZorvFile>& file = opened.file;
        // A family mismatch only warns; the file is still listed.
        if (opened.familyMismatch) m_context.ask(Text(path + ConversionText::InvalidFileTypeAfterReport), false);

        Input in;
        in.path = Text(path);
        in.start = file->StartTime();
        in.stop = file->StopTime();
        in.size = static_cast<long long>(file->Size());
        // The comment is simplified so it fits one row: runs of spaces and line breaks become
        // single spaces.
        in.comment = file->HasUser() ? Text(file->Conf().GetComment()).simplified() : QString();
        // Paths are compared as they are stored after opening. Adding a file that is already
        // listed replaces its entry and updates its row in place instead of adding a duplicate.
        auto same = std::find_if(m_files.begin(), m_files.end(), [&](const Input& i) { return i.path == in.path; });
        QTreeWidgetItem* item = nullptr;
        if (same != m_files.end()) {
            *same = in;
            item = m_inputs->topLevelItem(static_cast<int>(same - m_files.begin()));
        } else {
            if (static_cast<int>(m_files.size()) >= kMaxInputs) continue;
            m_files.push_back(in);
            item = new QTreeWidgetItem(m_inputs);
            // Each row owns a progress bar in the Progress column. FileProgress reads it back, and
            // its value also feeds the total bar.
            auto* bar = new QProgressBar(m_inputs);
            bar->setRange(0, 100);
            bar->setValue(0);
            m_inputs->setItemWidget(item, kProgress, bar);
        }
        item->setText(kStart, Text(file->StartTimeText()));
        item->setText(kStop, Text(file->StopTimeText()));
        item->setText(kSize, QString::number(in.size));
        item->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(kComment, in.comment);
    }
    // Names are set for all rows here, so new rows follow the Show pathnames box.
    ShowNames();
    UpdateButtons();
}

void CConversionDlg::ShowNames()
{
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const QString& p = m_files[i].path;
        m_inputs->topLevelItem(static_cast<int>(i))
            ->setText(kName, m_showPaths->isChecked() ? p : QFileInfo(p).fileName());
    }
}

void CConversionDlg::OnRemove()
{
    // Rows are visited from last to first so that removing one does not shift the indexes still to
    // visit. m_files is erased at the same index to stay aligned with the rows.
    for (int row = m_inputs->topLevelItemCount(); row-- > 0;) {
        if (!m_inputs->topLevelItem(row)->isSelected()) continue;
        delete m_inputs->takeTopLevelItem(row);
        m_files.erase(m_files.begin() + row);
    }
    UpdateButtons();
}

void CConversionDlg::OnSelectionChanged()
{
    // One file: its own times; several: all their data.
    const QList<QTreeWidgetItem*> selected = m_inputs->selectedItems();
    if (selected.size() == 1) {
        // The item's row indexes m_files, which AddFiles and OnRemove keep aligned with the list.
        const Input& in = m_files[static_cast<std::size_t>(m_inputs->indexOfTopLevelItem(selected.front()))];
        // The span needs both ends present and valid. Otherwise it is unchecked and disabled, and
        // the edits keep whatever times they showed before.
        const bool times = in.start && in.start->IsValid() && in.stop && in.stop->IsValid();
        if (times) {
            m_from->setDateTime(ToDateTime(*in.start));
            m_to->setDateTime(ToDateTime(*in.stop));
        }
        m_spanAvailable = times;
        if (!times) m_span->setChecked(false);
    } else {
        // With no files or several files selected, the span is switched off, so Choices leaves
        // from and to unset.
        m_span->setChecked(false);
        m_spanAvailable = false;
    }
    UpdateButtons();
}

void CConversionDlg::UpdateButtons()
{
    const bool busy = Busy();
    const bool selected = !m_inputs->selectedItems().isEmpty();
    m_add->setEnabled(!busy);
    m_remove->setEnabled(!busy && selected);
    m_selectAll->setEnabled(!busy && !m_files.empty());
    m_convert->setEnabled(!busy && selected);
    m_cancel->setEnabled(busy);
    // The run's span and files are fixed until it ends.
    m_span->setEnabled(!busy && m_spanAvailable);
    m_from->setEnabled(!busy && m_span->isChecked());
    m_to->setEnabled(!busy && m_span->isChecked());
    // During a run the list accepts no selection, so the selection-driven buttons and the span
    // stay fixed; the run's rows are already held in m_runRows.
    m_inputs->setSelectionMode(busy ? QAbstractItemView::NoSelection : QAbstractItemView::ExtendedSelection);
    // View depends only on the view choices, so it stays usable during a run.
    m_view->setEnabled(m_viewChoice->count() > 0);
}

app::ConversionChoices CConversionDlg::Choices() const
{
    app::ConversionChoices c;
    c.header = m_header->isChecked();
    c.velocity = m_velocity->isChecked();
    c.sensors = m_sensors->isChecked();
    c.checksumControl = m_checksum->isChecked();
    c.burstFiles = m_burstFiles->isChecked();
    c.analogScaling = m_analogScaling->isChecked();
    // The combo index is cast straight to OutputFormat, so the item order added in the constructor
    // must match that enum.
    c.format = static_cast<OutputFormat>(m_format->currentIndex());
    c.folder = m_folder->text().toStdString();
    c.prefix = m_prefix->text().toStdString();
    c.postfix = m_postfix->text().toStdString();
    // Without Time span, from and to keep the defaults of ConversionChoices.
    if (m_span->isChecked()) {
        c.from = FromDateTime(m_from->dateTime());
        c.to = FromDateTime(m_to->dateTime());
    }
    return c;
}

void CConversionDlg::OnConvert()
{
    const app::ConversionChoices choices = Choices();
    // The span is checked before any file is gathered, so an invalid span starts nothing.
    if (!app::ValidTimeSpan(choices.from, choices.to)) {
        m_context.ask(QString::fromLatin1(ConversionText::InvalidTimeSpan), false);
        return;
    }
    ConversionOptions options;
    options.flags = app::ConversionOutputFlags(choices, m_context.extendedMode);
    options.format = choices.format;
    options.burstFiles = choices.burstFiles;
    options.checksumControl = choices.checksumControl;
    options.analogScaling = choices.analogScaling;
    std::copy(m_context.analogInputs.begin(), m_context.analogInputs.end(), options.analogInputs);
    options.from = choices.from;
    options.to = choices.to;

    std::vector<app::ConversionBatchFile> files;
    std::vector<int> rows;
    std::vector<std::string> paths;
    // The list's row order, not the order of clicks, sets the batch order. rows[i] and files[i]
    // name the same file, and the hooks rely on that to map a batch index back to its row.
    for (int row = 0; row < m_inputs->topLevelItemCount(); ++row) {
        if (!m_inputs->topLevelItem(row)->isSelected()) continue;
        const std::string path = m_files[static_cast<std::size_t>(row)].path.toStdString();
        files.push_back({path, app::ConversionOutputBase(path, choices)});
        rows.push_back(row);
        paths.push_back(path);
    }
    if (files.empty()) return;
    // Files converted at once into one set of outputs would corrupt each other.
    if (const std::optional<std::string> clash = app::ConversionOutputClash(paths, choices)) {
        m_context.ask(Text(*clash), false);
        return;
    }
    // m_runRows keeps this run's rows so FileDone can average their bars into the total.
    m_runRows = rows;
    for (const int row : rows)
        if (QProgressBar* bar = FileProgress(row)) bar->setValue(0);
    // The summary reads the span as each file ends.
    m_runAll = !choices.from && !choices.to;

    m_errors.clear();
    m_total->setValue(0);
    m_status->setText(tr("Converting %n file(s)...", nullptr, static_cast<int>(files.size())));
    // The workers report through queued calls: the widgets are touched on this thread only.
    app::ConversionBatchHooks hooks;
    // progress and fileDone run on worker threads. They hold their own copies of rows and files,
    // so nothing they read changes under them.
    hooks.progress = [this, rows](std::size_t i, int percent) {
        QMetaObject::invokeMethod(this, [this, row = rows[i], percent] {
            if (QProgressBar* bar = FileProgress(row)) bar->setValue(percent);
        }, Qt::QueuedConnection);
    };
    // The Outcome is built on the worker thread from plain values and copied into the queued
    // lambda.
    hooks.fileDone = [this, rows, files](std::size_t i, const app::ConversionFileOutcome& done) {
        Outcome outcome;
        outcome.base = Text(files[i].base);
        outcome.ok = done.ok;
        outcome.message = Text(done.message);
        outcome.warning = Text(done.result.warning);
        outcome.result = done.result;
        QMetaObject::invokeMethod(this, [this, row = rows[i], outcome] { FileDone(row, outcome); },
                                  Qt::QueuedConnection);
    };
    hooks.ended = [this] { QMetaObject::invokeMethod(this, [this] { BatchEnded(); }, Qt::QueuedConnection); };
    // This is set before Start and cleared only in BatchEnded.
    m_running = true;
    // The worker count comes from app::ConversionWorkers, given the configured job count and the
    // number of files.
    m_batch.Start(std::move(files), options, app::ConversionWorkers(m_context.jobs, rows.size()), std::move(hooks));
    UpdateButtons();
}

void CConversionDlg::OnCancel()
{
    m_batch.Cancel();
    // Cancel only asks the batch to stop. The run ends, and the buttons come back, when the ended
    // hook reaches BatchEnded.
    m_status->setText(tr("Cancelling..."));
}

void CConversionDlg::FileDone(int row, const Outcome& outcome)
{
    // A failed file leaves its bar where its progress stopped, so the total can stay below 100
    // until BatchEnded sets it.
    if (QProgressBar* bar = FileProgress(row); bar && outcome.ok) bar->setValue(100);
    if (!outcome.ok) {
        m_errors.push_back(outcome.message);
    } else {
        const ConversionCounters& n = outcome.result.counters;
        const bool all = m_runAll;
        const QString name = outcome.base + QStringLiteral(".hdr");
        QTreeWidgetItem* item = nullptr;
        // Converted items are keyed by output base in their UserRole data, so converting a file
        // again updates its existing line.
        for (int i = 0; i < m_converted->topLevelItemCount() && !item; ++i)
            if (m_converted->topLevelItem(i)->data(kConvName, Qt::UserRole).toString() == outcome.base)
                item = m_converted->topLevelItem(i);
        if (item == nullptr) item = new QTreeWidgetItem(m_converted);
        item->setData(kConvName, Qt::UserRole, outcome.base);
        // The line shows the base's file name plus .hdr; the full base stays in the data role for
        // OnConvertedSelected.
        item->setText(kConvName, QFileInfo(name).fileName());
        const QString na = QString::fromLatin1(ConversionText::NotApplicable);
        // Start and stop read as not applicable for a run without a span, or when the counters
        // hold no time.
        item->setText(kConvStart, all || !n.firstTime ? na : Text(n.firstTime->Text()));
        item->setText(kConvStop, all || !n.lastTime ? na : Text(n.lastTime->Text()));
        item->setText(kConvErrors, QString::number(n.velocityChecksumErrors));
        // Selecting the item fires OnConvertedSelected, which refills the view choices for this
        // output.
        m_converted->clearSelection();
        item->setSelected(true);
        if (!outcome.warning.isEmpty()) m_errors.push_back(outcome.base + QStringLiteral(": ") + outcome.warning);
    }
    int sum = 0;
    for (const int r : m_runRows)
        if (QProgressBar* bar = FileProgress(r)) sum += bar->value();
    // The total is the mean of the run's bars. For example, three files at 100, 40 and 0 give 140
    // / 3 = 46. The max with 1 keeps the divisor above zero.
    m_total->setValue(sum / std::max<int>(1, static_cast<int>(m_runRows.size())));
}

void CConversionDlg::BatchEnded()
{
    // The ended hook was posted from a worker, so Wait joins the batch here before the dialog
    // counts as idle.
    m_batch.Wait();
    m_running = false;
    m_total->setValue(100);
    m_status->setText(m_errors.empty() ? tr("Done.") : tr("Done, with messages."));
    UpdateButtons();
    if (!m_errors.empty()) {
        QString text;
        // The messages are joined into one text, separated by two \r, and passed to ask.
        for (const QString& e : m_errors) text += (text.isEmpty() ? QString() : QStringLiteral("\r\r")) + e;
        m_context.ask(text, false);
    }
    // Emitted last, after the summary has been passed to ask.
    emit ConversionsFinished();
}

void CConversionDlg::OnConvertedSelected()
{
    m_viewChoice->clear();
    // m_viewPaths stays index-aligned with m_viewChoice. Each entry can name several files, and
    // OnView opens them all.
    m_viewPaths.clear();
    const QList<QTreeWidgetItem*> selected = m_converted->selectedItems();
    if (!selected.isEmpty()) {
        const std::string base = selected.front()->data(kConvName, Qt::UserRole).toString().toStdString();
        for (const app::ConversionOutputView& v : app::ExistingConversionOutputs(base)) {
            m_viewChoice->addItem(Text(v.label));
            m_viewPaths.push_back(v.paths);
        }
    }
    UpdateButtons();
}

void CConversionDlg::OnView()
{
    const int i = m_viewChoice->currentIndex();
    // An index of −1 means the combo is empty.
    if (i < 0 || i >= static_cast<int>(m_viewPaths.size())) return;
    for (const std::string& path : m_viewPaths[static_cast<std::size_t>(i)]) m_context.openFile(Text(path));
}

void CConversionDlg::OnBrowseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QString::fromLatin1(kFolderTitle), m_folder->text());
    // A cancelled chooser returns an empty string, which leaves the folder unchanged.
    if (!folder.isEmpty()) m_folder->setText(folder);
}

} // namespace kestra::gui
