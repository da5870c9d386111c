/*
 * Builds and drives the recorder retrieval window. The constructor lays out the file list, the
 * options, the usage labels and the buttons, and the first show queues a directory read. Every
 * transfer (the directory read, a file retrieval, a resume and a raw dump) goes through RunOnLink.
 * RunOnLink marks the window busy, swaps the link's progress port for a proxy, lends the work to
 * the job runner and serves a local event loop until the work ends. ApplyRules derives the
 * controls' enabled states from busy_ and the current choices, and busy_ also keeps done() from
 * closing the window. Once quitting_ is set, messages are dropped and questions answer No.
 */
#include "gui/dialogs/DataRetrievalDlg.h"

#include "app/AppTexts.h"
#include "app/JobProgress.h"
#include "app/DataRetrievalTexts.h"
#include "gui/ProgressWindow.h"
#include "gui/QtText.h"
#include "gui/dialogs/DataRetrievalDlgTexts.h"
#include "gui/QtUiThread.h"
#include "link/ProtocolConstants.h"
#include "link/ZorvComm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>


namespace kestra::gui {

namespace {

// Column 0 of each row keeps the recorder's file index under this role, so RetrieveFile takes the
// index from the item rather than from the row's position.
constexpr int kIndexRole = Qt::UserRole;
// Instrument rates below this are left out of the baud choice.
constexpr std::int32_t kLowestDownloadBaud = 9600;
constexpr int kDefaultAmountKb = 100;

QString Latin(const char* text) { return QString::fromLatin1(text); }

// Formats in the current locale with up to 12 significant digits, so ReadNumber can parse the text
// back with the same locale.
QString Number(double v) { return QLocale().toString(v, 'g', 12); }

std::optional<double> ReadNumber(const QLineEdit* edit)
{
    bool ok = false;
    // Text that is empty or unparsable after trimming gives nullopt; callers decide whether a
    // missing number is an error.
    const double v = QLocale().toDouble(edit->text().trimmed(), &ok);
    if (!ok) return std::nullopt;
    return v;
}

QString StartText(const app::RetrievalRow& row)
{
    switch (row.start) {
    case app::RetrievalRow::Start::NotApplicable: return Latin(app::text::StartNotApplicable);
    case app::RetrievalRow::Start::NotFound: return Latin(app::text::StartNotFound);
    case app::RetrievalRow::Start::Time: break;
    }
    // Builds a local date-time from the recorded fields to the second and shows it in the locale's
    // short format.
    const QDateTime t(QDate(row.when.Year(), row.when.Month(), row.when.Day()),
                      QTime(row.when.Hour(), row.when.Minute(), row.when.Second()));
    return QLocale().toString(t, QLocale::ShortFormat);
}

} // namespace

CDataRetrievalDlg::CDataRetrievalDlg(CZorvComm& link, const app::RetrievalSettings& settings, DataRetrievalHooks hooks,
                                     QWidget* parent)
    : QDialog(parent), link_(link), settings_(settings), hooks_(std::move(hooks)),
      progress_(std::make_unique<CProgressWindow>(this)), list_(new QTreeWidget(this)),
      split_(new QCheckBox(Latin(RetrievalSplit), this)), header_(new QCheckBox(Latin(RetrievalHeader), this)),
      maxSizeLabel_(new QLabel(Latin(RetrievalMaxSize), this)), maxSize_(new QLineEdit(this)),
      dump_(new QCheckBox(Latin(RetrievalDump), this)), all_(new QCheckBox(Latin(RetrievalAll), this)),
      fat_(new QCheckBox(Latin(RetrievalIncludeFat), this)), amountLabel_(new QLabel(Latin(RetrievalAmount), this)),
      amount_(new QLineEdit(this)), offsetLabel_(new QLabel(Latin(RetrievalOffset), this)),
      offset_(new QLineEdit(this)), crc_(new QCheckBox(Latin(RetrievalCrc), this)), baud_(new QComboBox(this)),
      retrieve_(new QPushButton(Latin(RetrievalRetrieve), this)), done_(new QPushButton(Latin(RetrievalDone), this))
{
    if (hooks_.runner == nullptr) {
        // On its own (tests, a caller without jobs) the window runs its transfers as jobs of its own.
        ownUiThread_ = std::make_unique<CQtUiThread>(*this);
        ownRunner_ = std::make_unique<app::CJobRunner>(*ownUiThread_);
    }
    // From here on, runner_ is the only runner used: the caller's when one is given, otherwise the
    // window's own, which lives as long as the window.
    runner_ = hooks_.runner != nullptr ? hooks_.runner : ownRunner_.get();
    setObjectName(QStringLiteral("DataRetrievalDlg"));
    setWindowTitle(Latin(app::text::RetrievalTitle));
    // The flow switches rates on the worker thread; the status bar is the GUI thread's.
    flow_ = std::make_unique<app::CDataRetrieval>(link_, settings_, [this](const std::string& text) {
        // AutoConnection calls the hook directly on the GUI thread and queues it from any other
        // thread; the lambda captures text by value, so the queued call holds its own copy.
        QMetaObject::invokeMethod(this, [this, text] {
            if (hooks_.linkStatus) hooks_.linkStatus(text);
        }, Qt::AutoConnection);
    });

    // The file list: full rows, the newest file first, each row with its index.
    list_->setObjectName(QStringLiteral("DataFiles"));
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    QStringList columns;
    for (const char* c : RetrievalColumns) columns << Latin(c);
    list_->setHeaderLabels(columns);
    // RetrievalColumnWidths is indexed by header column, so it needs at least as many entries as
    // RetrievalColumns.
    for (int i = 0; i < columns.size(); ++i) list_->setColumnWidth(i, RetrievalColumnWidths[i]);
    // Column 1 is the size; its header here and its cells in ReadDirectory are right-aligned.
    list_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list_->setMinimumSize(520, 180);
    // A double-click takes the same path as Retrieve, including its guard against a running
    // transfer.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnRetrieve(); });
    auto* listLabel = new QLabel(Latin(RetrievalDataFiles), this);
    listLabel->setBuddy(list_);

    split_->setObjectName(QStringLiteral("Split"));
    header_->setObjectName(QStringLiteral("IncludeHeader"));
    maxSize_->setObjectName(QStringLiteral("MaxSize"));
    dump_->setObjectName(QStringLiteral("Dump"));
    all_->setObjectName(QStringLiteral("All"));
    fat_->setObjectName(QStringLiteral("IncludeFat"));
    amount_->setObjectName(QStringLiteral("Amount"));
    offset_->setObjectName(QStringLiteral("Offset"));
    crc_->setObjectName(QStringLiteral("CrcCheck"));
    baud_->setObjectName(QStringLiteral("DownloadBaud"));
    retrieve_->setObjectName(QStringLiteral("Retrieve"));
    done_->setObjectName(QStringLiteral("Done"));
    maxSizeLabel_->setBuddy(maxSize_);
    amountLabel_->setBuddy(amount_);
    offsetLabel_->setBuddy(offset_);

    // The split, header and max-size controls start from the caller's settings; amount and offset
    // are not part of the settings and start at fixed values.
    split_->setChecked(settings_.splitFile);
    header_->setChecked(settings_.includeHeader);
    maxSize_->setText(Number(settings_.maxFileSizeMb));
    amount_->setText(Number(kDefaultAmountKb));
    offset_->setText(Number(0));
    crc_->setChecked(true);
    // Each item's data holds the baud as an int, which Settings and OnRetrieve read back.
    for (const auto& r : protocol::kInstrumentRates)
        if (r.baud >= kLowestDownloadBaud) baud_->addItem(QString::number(r.baud), r.baud);
    // A saved rate missing from the offered items is appended, so setCurrentIndex always finds it.
    // For example, a saved 4800 would be added after the table's rates.
    if (baud_->findData(settings_.highBaudRate) < 0)
        baud_->addItem(QString::number(settings_.highBaudRate), settings_.highBaudRate);
    baud_->setCurrentIndex(baud_->findData(settings_.highBaudRate));
    auto* baudLabel = new QLabel(Latin(RetrievalBaud), this);
    baudLabel->setBuddy(baud_);

    // Options.
    auto* options = new QGridLayout;
    // Each line's last widget takes row++, which moves the grid to the next line.
    int row = 0;
    options->addWidget(split_, row, 0);
    options->addWidget(header_, row++, 1, 1, 2);
    options->addWidget(maxSizeLabel_, row, 0);
    options->addWidget(maxSize_, row, 1);
    options->addWidget(new QLabel(Latin(RetrievalMb), this), row++, 2);
    options->addWidget(dump_, row, 0);
    options->addWidget(all_, row, 1);
    options->addWidget(fat_, row++, 2);
    options->addWidget(amountLabel_, row, 0);
    options->addWidget(amount_, row, 1);
    options->addWidget(new QLabel(Latin(RetrievalKb), this), row++, 2);
    options->addWidget(offsetLabel_, row, 0);
    options->addWidget(offset_, row, 1);
    options->addWidget(new QLabel(Latin(RetrievalKb), this), row++, 2);
    options->addWidget(crc_, row++, 0, 1, 3);
    options->addWidget(baudLabel, row, 0);
    options->addWidget(baud_, row++, 1, 1, 2);

    // Recorder usage: bytes and MB.
    auto* usage = new QGridLayout;
    const char* usageNames[] = {RetrievalUsed, RetrievalFree, RetrievalCapacity};
    // usage_ holds the six labels row by row: i*2 is the bytes value and i*2+1 the MB value, for
    // used, free and capacity. For example, free in MB is usage_[3]; values sit in grid columns 1
    // and 3, units in columns 2 and 4.
    for (int i = 0; i < 3; ++i) {
        usage->addWidget(new QLabel(Latin(usageNames[i]), this), i, 0);
        for (int k = 0; k < 2; ++k) {
            QLabel*& label = usage_[i * 2 + k];
            label = new QLabel(this);
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setMinimumWidth(90);
            label->setObjectName(QStringLiteral("Usage%1").arg(i * 2 + k));
            usage->addWidget(label, i, 1 + k * 2);
            usage->addWidget(new QLabel(Latin(k == 0 ? RetrievalBytes : RetrievalMb), this), i, 2 + k * 2);
        }
    }

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(retrieve_);
    buttons->addStretch(1);
    buttons->addWidget(done_);
    done_->setDefault(true);
    connect(retrieve_, &QPushButton::clicked, this, &CDataRetrievalDlg::OnRetrieve);
    // The Done button does nothing while a transfer runs.
    connect(done_, &QPushButton::clicked, this, [this] {
        if (!busy_) accept();
    });

    auto* lower = new QHBoxLayout;
    lower->addLayout(options);
    lower->addSpacing(16);
    lower->addLayout(usage);
    lower->addStretch(1);
    auto* left = new QVBoxLayout;
    left->addWidget(listLabel);
    left->addWidget(list_, 1);
    left->addLayout(lower);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    connect(split_, &QCheckBox::toggled, this, &CDataRetrievalDlg::ApplyRules);
    connect(dump_, &QCheckBox::toggled, this, &CDataRetrievalDlg::ApplyRules);
    connect(all_, &QCheckBox::toggled, this, &CDataRetrievalDlg::OnAllToggled);
    connect(fat_, &QCheckBox::toggled, this, &CDataRetrievalDlg::OnFatToggled);
    // Run once here so the starting enables match the defaults before any directory has been read.
    ApplyRules();
}

CDataRetrievalDlg::~CDataRetrievalDlg() = default;

app::RetrievalSettings CDataRetrievalDlg::Settings() const
{
    // Starts from the settings the window was given, so fields the window never edits pass through
    // unchanged.
    app::RetrievalSettings s = settings_;
    s.splitFile = split_->isChecked();
    s.includeHeader = header_->isChecked();
    // A max size that is empty, unparsable, zero or negative keeps the earlier value.
    if (const std::optional<double> mb = ReadNumber(maxSize_); mb && *mb > 0) s.maxFileSizeMb = *mb;
    s.highBaudRate = baud_->currentData().toInt();
    return s;
}

void CDataRetrievalDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // listed_ limits the automatic directory read to the first show; later shows do not read
    // again.
    if (listed_) return;
    listed_ = true;
    // After the window is up, so that the list fills in a visible window.
    QMetaObject::invokeMethod(this, [this] { ReadDirectory(); }, Qt::QueuedConnection);
}

void CDataRetrievalDlg::done(int result)
{
    // QDialog's accept and reject end here too (Done, Escape, the close button), so while busy
    // every close request is dropped and the window stays open.
    if (!busy_) QDialog::done(result);
}

// Split, CRC and baud are decided here instead of by RetrievalControlRules: all three are locked
// while busy, and baud also needs settings_.switchBaud.
void CDataRetrievalDlg::ApplyRules()
{
    RetrievalChoices c;
    c.split = split_->isChecked();
    c.dump = dump_->isChecked();
    c.all = all_->isChecked();
    c.includeFat = fat_->isChecked();
    c.cardRecorder = cardRecorder_;
    c.busy = busy_;
    const RetrievalEnables e = RetrievalControlRules(c);
    // The max-size field, its label and the header box share one enable.
    for (QWidget* w : std::initializer_list<QWidget*>{maxSizeLabel_, maxSize_, header_}) w->setEnabled(e.maxSize);
    dump_->setEnabled(e.dump);
    all_->setEnabled(e.all);
    fat_->setEnabled(e.includeFat);
    amountLabel_->setEnabled(e.amount);
    amount_->setEnabled(e.amount);
    offsetLabel_->setEnabled(e.offset);
    offset_->setEnabled(e.offset);
    // The offset can be enabled but read-only, as RetrievalControlRules decides.
    offset_->setReadOnly(e.offsetReadOnly);
    list_->setEnabled(e.list);
    retrieve_->setEnabled(e.retrieve);
    done_->setEnabled(e.done);
    split_->setEnabled(!busy_);
    crc_->setEnabled(!busy_);
    baud_->setEnabled(!busy_ && settings_.switchBaud);
}

void CDataRetrievalDlg::OnAllToggled(bool on)
{
    // DumpFieldsForAll derives amount, offset and the FAT choice from the new state and the
    // capacity from the last directory read.
    const DumpFields f = DumpFieldsForAll(on, capacity_);
    amount_->setText(Number(f.amountKb));
    offset_->setText(Number(f.offsetKb));
    // fat_ is set after the offset text. If this changes its state, OnFatToggled runs, and when it
    // turns on, it resets the offset to 0.
    fat_->setChecked(f.includeFat);
    ApplyRules();
}

void CDataRetrievalDlg::OnFatToggled(bool on)
{
    // Including the FAT resets the offset to 0; unticking it leaves the offset as it is.
    if (on) offset_->setText(Number(0));
    ApplyRules();
}

void CDataRetrievalDlg::ShowMessage(const std::string& text)
{
    // After the application has quit under a transfer, messages are dropped instead of opening
    // modal boxes.
    if (quitting_) return;
    QMessageBox::information(this, Latin(app::text::ApplicationName), MessageText(text));
}

bool CDataRetrievalDlg::AskYesNo(const std::string& text)
{
    // While quitting, every question counts as No.
    if (quitting_) return false;
    return QMessageBox::question(this, Latin(app::text::ApplicationName), MessageText(text),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void CDataRetrievalDlg::RunOnLink(const std::function<void()>& work)
{
    // busy_ is set first, so the controls are disabled and done() refuses to close before the work
    // starts.
    busy_ = true;
    ApplyRules();
    app::CJobProgress proxy(*runner_, *progress_);
    // The link's current progress port is kept and replaced by a CJobProgress built on the runner
    // and the progress window; it is restored after the work ends, however it ends.
    IProgressPort* previous = &link_.Progress();
    link_.SetProgress(&proxy);
    QEventLoop loop;
    bool finished = false;
    // The transfer runs on the job's thread (the job that opened this window
    // waits for it), or as a job of its own; the window's events go on.
    const bool started = runner_->Lend(work, [&] {
        // finished is set before the loop is quit, so after exec returns it tells a normal end
        // from a loop that left early, such as when the application quits.
        finished = true;
        loop.quit();
    });
    // If Lend reports that nothing started, no loop runs and the cleanup below follows at once.
    if (started) loop.exec();
    if (started && !finished) {
        // The application is quitting under the transfer. The worker may be
        // waiting for this thread (the progress window, a question): cancel
        // it and serve it until it ends, or joining would wait for ever.
        quitting_ = true;
        // WaitForMoreEvents blocks until an event arrives, so the loop below serves the worker's
        // queued calls without spinning until the completion callback sets finished.
        runner_->Abandon();
        while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    link_.SetProgress(previous);
    progress_->Close();
    busy_ = false;
    ApplyRules();
}

void CDataRetrievalDlg::ReadDirectory()
{
    // The list and the usage labels are cleared first, so a read that fails leaves them empty.
    list_->clear();
    for (QLabel* l : usage_) l->clear();
    app::RetrievalListing listing;
    // The wait cursor stays up through the whole nested loop in RunOnLink.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RunOnLink([&] { listing = flow_->ReadDirectory(); });
    QApplication::restoreOverrideCursor();
    listRead_ = true;
    cardRecorder_ = listing.cardRecorder;
    capacity_ = listing.capacity;
    // A card recorder switches the dump option off; the ApplyRules call below then applies the
    // rules for card recorders.
    if (cardRecorder_ && dump_->isChecked()) dump_->setChecked(false);
    // Usage is optional: without it, the six labels stay cleared.
    if (listing.usage) {
        const std::uint64_t values[] = {listing.usage->used, listing.usage->free, listing.usage->capacity};
        for (int i = 0; i < 3; ++i) {
            usage_[i * 2]->setText(QString::fromStdString(app::UsageBytesText(values[i])));
            usage_[i * 2 + 1]->setText(QString::fromStdString(app::UsageMbText(values[i])));
        }
    }
    for (const app::RetrievalRow& r : listing.rows) {
        auto* item = new QTreeWidgetItem(list_);
        // Names, attributes and comments are taken as Latin-1 bytes.
        item->setText(0, QString::fromLatin1(r.name.c_str()));
        item->setText(1, QString::number(r.size));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, StartText(r));
        item->setText(3, QString::fromLatin1(r.attributes.c_str()));
        item->setText(4, QString::fromLatin1(r.comment.c_str()));
        item->setData(0, kIndexRole, r.index);
    }
    // Selects the first row so that Retrieve works without a click; with an empty listing nothing
    // is selected and RetrieveFile returns at once.
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    ApplyRules();
    // The flow's message appears only after the list and the enables are updated.
    if (!listing.message.empty()) ShowMessage(listing.message);
}

std::optional<RetrievalNumbers> CDataRetrievalDlg::ReadNumbers()
{
    RetrievalNumbers n{ReadNumber(maxSize_), ReadNumber(amount_), ReadNumber(offset_)};
    // CheckRetrievalNumbers uses the split and dump choices to judge which missing or invalid
    // values are problems; the first problem is shown and the retrieval stops.
    if (const auto problem = CheckRetrievalNumbers(n, split_->isChecked(), dump_->isChecked())) {
        ShowMessage(*problem);
        return std::nullopt;
    }
    return n;
}

void CDataRetrievalDlg::OnRetrieve()
{
    // Calls during a transfer (a double-click, for instance) and calls after quitting are ignored.
    if (busy_ || quitting_) return;
    // The chosen rate is handed to the flow before every transfer, not only when it changes.
    flow_->SetDownloadBaud(baud_->currentData().toInt());
    // A dump box that is ticked but disabled by the rules falls back to a file retrieval.
    if (dump_->isChecked() && dump_->isEnabled()) Dump();
    else RetrieveFile();
}

void CDataRetrievalDlg::RetrieveFile()
{
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    if (list_->topLevelItemCount() == 0 || selected.isEmpty()) return;
    const int index = selected.first()->data(0, kIndexRole).toInt();
    const std::string name = selected.first()->text(0).toStdString();
    // A file the flow reports as zero bytes gets a message and no save dialog.
    if (flow_->FileSize(index) == 0) {
        ShowMessage(app::text::FileIsEmpty);
        return;
    }
    const std::optional<RetrievalNumbers> numbers = ReadNumbers();
    if (!numbers) return;
    // Without a save-file hook there is no target, so the retrieval stops without a message.
    if (!hooks_.chooseSaveFile) return;
    const std::optional<std::string> path =
        hooks_.chooseSaveFile(app::SaveRequestFor(app::OfferForRecorderFile(name)));
    if (!path) return;

    app::RetrievalRequest r;
    r.index = index;
    r.path = *path;
    r.split = split_->isChecked();
    r.header = header_->isChecked();
    // The saved setting is used when the max-size field read as nullopt.
    r.maxSizeMb = numbers->maxSizeMb.value_or(settings_.maxFileSizeMb);
    r.crcCheck = crc_->isChecked();
    app::RetrievalOutcome outcome;
    RunOnLink([&] { outcome = flow_->Retrieve(r); });
    if (!outcome.report.empty()) ShowMessage(outcome.report);
    // The outcome is passed by value; OfferResume replaces it after each resume.
    OfferResume(index, r.path, outcome, r.crcCheck);
}

void CDataRetrievalDlg::OfferResume(int index, const std::string& path, app::RetrievalOutcome outcome, bool crc)
{
    // Quitting is no answer: the note stays for a later resume.
    while (outcome.resumable && !quitting_) {
        // Each resume's outcome replaces the last one, so the question repeats as long as the
        // transfer stays resumable. A No is passed on to the flow with DeclineResume for that path
        // and ends the offer.
        if (!AskYesNo(app::text::ResumeQuestion)) {
            flow_->DeclineResume(path);
            return;
        }
        RunOnLink([&] { outcome = flow_->Resume(index, path, crc); });
        if (!outcome.report.empty()) ShowMessage(outcome.report);
    }
}

void CDataRetrievalDlg::Dump()
{
    const std::optional<RetrievalNumbers> numbers = ReadNumbers();
    if (!numbers) return;
    if (!hooks_.chooseSaveFile) return;
    const std::optional<std::string> path = hooks_.chooseSaveFile(app::SaveRequestFor(app::OfferForDump()));
    if (!path) return;
    app::DumpRequest r;
    r.path = *path;
    r.includeFat = fat_->isChecked();
    // Both values are dereferenced here, so this depends on ReadNumbers having passed only when a
    // dump has an offset and an amount.
    r.offsetKb = *numbers->offsetKb;
    r.amountKb = *numbers->amountKb;
    r.crcCheck = crc_->isChecked();
    app::RetrievalOutcome outcome;
    RunOnLink([&] { outcome = flow_->Dump(r); });
    // Unlike a file retrieval, a dump gets no resume offer.
    if (!outcome.report.empty()) ShowMessage(outcome.report);
}

} // namespace kestra::gui
