// The recorder's commands: erase, and the data retrieval dialog.
#include "app/AppTexts.h"
#include "app/DeployDoc.h"
#include "link/RecorderLink.h"
#include "link/RecorderTexts.h"

namespace kestra::app {

void CDeployDoc::OnEraseRecorder()
{
    if (flags_.collecting) return;
    if (!IsYes(ui_.Ask(text::EraseQuestion, Buttons::YesNo))) return;
    if (!EnterCommandMode(true, false)) return;
    bool erased = false;
    std::string error;
    {
        CWaitCursor wait(ui_);
        // The erase may take the instrument up to two minutes: the progress
        // window offers Cancel meanwhile.
        IProgressPort& progress = link_.Progress();
        progress.Show();
        progress.SetStatus(std::string(FirmwareText::Formatting));
        CRecorderLink recorder(link_, *clock_);
        erased = recorder.Format(true);
        error = recorder.LastErrorText();
        progress.Close();
    }
    DisconnectInstrument();
    if (!erased) {
        ui_.Message(std::string(text::UnableToErase) + error);
        return;
    }
    ui_.Message(text::RecorderErased);
    ui_.RefreshViews();
}

void CDeployDoc::OnRecorderDataRetrieval()
{
    if (!EnterCommandMode(false, false)) return;
    RetrievalSettings in;
    in.splitFile = settings_.fileSplit != 0;
    in.includeHeader = settings_.includeHeader != 0;
    in.maxFileSizeMb = settings_.maxFileSize;
    in.baudRate = settings_.baudRate;
    in.highBaudRate = settings_.highBaudRate;
    // Only a serial line changes speed, and never when told not to.
    in.switchBaud = !cmd_.am && settings_.commType == kCommSerial;
    in.portName = settings_.serialPort;
    in.commTimeoutS = settings_.commTimeout;
    if (const auto out = ui_.RetrievalDialog(link_, in)) {
        settings_.fileSplit = out->splitFile ? 1 : 0;
        settings_.includeHeader = out->includeHeader ? 1 : 0;
        settings_.maxFileSize = out->maxFileSizeMb;
        settings_.highBaudRate = out->highBaudRate;
    }
    DisconnectInstrument();
}

} // namespace kestra::app
