// Disk recording from the document: the options dialog, the start with its
// replace question, the stop, and what a limit or a write error does to the
// recording while records come in.
#include "app/AppTexts.h"
#include "app/DeployDoc.h"

#include <algorithm>

namespace kestra::app {

namespace {
constexpr std::uint64_t kStatusEveryMs = 1000;
}

DiskRecordingOptions CDeployDoc::RecordingOptions() const
{
    DiskRecordingOptions o;
    o.baseName = settings_.diskFile;
    o.binaryFormat = settings_.binaryFormat != 0;
    o.asciiFormat = settings_.asciiFormat != 0;
    o.appendDateTime = settings_.autoName != 0;
    o.maxSizeEnabled = settings_.maxSize != 0;
    o.maxLength = settings_.maxLength;
    o.maxSizeUnit = static_cast<RecordingLimitUnit>(std::clamp(settings_.maxSizeUnit, 0, 3));
    o.onMaxSize = settings_.onMaxSize == 1 ? OnMaxSize::StopRecording : OnMaxSize::CreateNewFile;
    o.append = settings_.append != 0;
    o.fileMark = settings_.fileMark != 0;
    return ApplyOptionRules(o);
}

void CDeployDoc::StoreRecordingOptions(const DiskRecordingOptions& options)
{
    const DiskRecordingOptions o = ApplyOptionRules(options);
    settings_.diskFile = o.baseName;
    settings_.binaryFormat = o.binaryFormat ? 1 : 0;
    settings_.asciiFormat = o.asciiFormat ? 1 : 0;
    settings_.autoName = o.appendDateTime ? 1 : 0;
    settings_.maxSize = o.maxSizeEnabled ? 1 : 0;
    settings_.maxLength = o.maxLength;
    settings_.maxSizeUnit = static_cast<std::int32_t>(o.maxSizeUnit);
    settings_.onMaxSize = static_cast<std::int32_t>(o.onMaxSize);
    settings_.append = o.append ? 1 : 0;
    settings_.fileMark = o.fileMark ? 1 : 0;
}

void CDeployDoc::OnDiskRecordingOptions()
{
    DiskRecordingOptions o = RecordingOptions();
    const RecordingDialogEnd end = ui_.DiskRecordingDialog(o);
    if (end == RecordingDialogEnd::Cancel) return;
    StoreRecordingOptions(o);
    if (end != RecordingDialogEnd::Start) return;
    // "Start" records at once with the options just set, also when a
    // recording runs: that one ends first.
    if (flags_.diskRecording) StopDiskRecording();
    StartDiskRecording();
}

bool CDeployDoc::StartDiskRecording()
{
    DiskRecordingOptions o = RecordingOptions();
    if (o.baseName.empty()) {
        if (ui_.DiskRecordingDialog(o) == RecordingDialogEnd::Cancel) return false;
        StoreRecordingOptions(o);
        o = RecordingOptions();
        if (o.baseName.empty()) return false;
    }
    // An earlier recording is emptied only when the user says so.
    while (NeedsReplaceQuestion(o)) {
        if (IsYes(ui_.Ask(ReplaceQuestion(o), Buttons::YesNo))) break;
        if (ui_.DiskRecordingDialog(o) == RecordingDialogEnd::Cancel) return false;
        StoreRecordingOptions(o);
        o = RecordingOptions();
        if (o.baseName.empty()) return false;
    }
    return BeginDiskRecording(o);
}

bool CDeployDoc::BeginDiskRecording(const DiskRecordingOptions& options)
{
    // Stored settings can hold options the dialog refuses.
    if (const std::string problem = RecordingOptionsProblem(options); !problem.empty()) {
        flags_.diskRecording = false;
        ui_.Message(problem);
        return false;
    }
    CDiskRecorder& recorder = online_.Recorder();
    if (!recorder.StartDiskRecording(options)) {
        flags_.diskRecording = false;
        ui_.Message(RecordingText::StartFailed);
        return false;
    }
    flags_.diskRecording = true;
    ShowRecordingStatus();
    ui_.RefreshViews();
    return true;
}

void CDeployDoc::StopDiskRecording()
{
    EndDiskRecording();
    flags_.diskRecording = false;
    ui_.SetStatus(StatusPane::Recording, RecordingText::Off);
    ui_.RefreshViews();
}

bool CDeployDoc::EndDiskRecording()
{
    CDiskRecorder& recorder = online_.Recorder();
    if (recorder.StopDiskRecording()) return true;
    // A full disk or a pulled stick shows only when the last bytes go out.
    ui_.Message(text::RecordingWriteError + recorder.LastErrorText());
    return false;
}

void CDeployDoc::FollowClosedRecordingFile()
{
    if (!flags_.diskRecording || !online_.Recorder().StopIfFileClosed()) return;
    flags_.diskRecording = false;
    ui_.SetStatus(StatusPane::Recording, RecordingText::Off);
    const std::string why = online_.Recorder().LastErrorText();
    if (!why.empty()) ui_.Message(text::RecordingWriteError + why);
}

void CDeployDoc::ShowRecordingStatus()
{
    recordingStatusTick_ = clock_->TickMs();
    ui_.SetStatus(StatusPane::Recording, online_.Recorder().StatusText());
}

void CDeployDoc::FollowDiskRecording()
{
    if (!flags_.diskRecording) return;
    CDiskRecorder& recorder = online_.Recorder();
    const LimitOutcome outcome = dispatch_.LastLimitOutcome();
    if (outcome == LimitOutcome::NewFile) {
        ShowRecordingStatus();
        return;
    }
    if (recorder.IsRecording()) {
        if (clock_->TickMs() - recordingStatusTick_ >= kStatusEveryMs) ShowRecordingStatus();
        return;
    }
    // The recorder stopped by itself: say why, and let the commands follow.
    flags_.diskRecording = false;
    ui_.SetStatus(StatusPane::Recording, RecordingText::Off);
    const std::string why = recorder.LastErrorText();
    switch (outcome) {
    case LimitOutcome::Stopped: ui_.SetStatus(StatusPane::Recording, text::RecordingLimitStop); break;
    case LimitOutcome::LowDiskSpace: ui_.Message(text::RecordingLowSpace); break;
    case LimitOutcome::RestartFailed: ui_.Message(RecordingText::StartFailed); break;
    case LimitOutcome::None:
    case LimitOutcome::NewFile:
    case LimitOutcome::WriteFailed:
        // Empty when the link closed the file cleanly at a stop of the measurement.
        if (!why.empty()) ui_.Message(text::RecordingWriteError + why);
        break;
    }
    ui_.RefreshViews();
}

} // namespace kestra::app
