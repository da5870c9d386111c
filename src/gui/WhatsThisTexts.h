#pragma once
// Short help on the fields of the planning sheet and the deployment and clock
// dialogs, shown by Shift+F1 on the field or a click in what's-this mode.
// The commands' own what's-this texts are their status-bar prompts.

namespace kestra::gui::whatsthis {

// Planning sheet, Standard page.
inline constexpr const char* Battery =
    "The battery pack the instrument takes. Its capacity sets the battery utilization; "
    "with \"Other (see Help)\" you type the capacity yourself.";
inline constexpr const char* Duration =
    "How many days the deployment is planned to last. Battery utilization and memory required are "
    "computed for this duration.";
inline constexpr const char* SamplingRate = "How many velocity samples the instrument records per second.";
inline constexpr const char* VelocityRange =
    "The largest velocity to be measured. A smaller range gives less noise; faster flow is not measured "
    "correctly.";
inline constexpr const char* SamplingMode =
    "Continuous sampling records without pause. In burst mode the instrument records the given number of "
    "samples at the start of each burst interval and sleeps in between, saving battery and memory.";
inline constexpr const char* CoordSystem =
    "The frame the velocities are recorded in: east-north-up (uses the compass), the instrument's own XYZ "
    "axes, or along the beams.";
inline constexpr const char* Salinity =
    "The water's salinity in parts per thousand; with the measured temperature it gives the speed of sound. "
    "About 35 in the sea, 0 in fresh water.";
inline constexpr const char* FixedSoundSpeed =
    "A speed of sound in m/s to use instead of the one computed from temperature and salinity.";
inline constexpr const char* Site =
    "Where the instrument is deployed. A salinity of 0 or 35 follows it: 35 at sea and in the surf zone, "
    "0 in lakes and rivers.";
inline constexpr const char* Figures =
    "What the plan needs: the share of the battery used and the recorder memory required for the assumed "
    "duration, and the velocity ranges covered.";

// Deployment dialog.
inline constexpr const char* StartAt =
    "The instrument starts recording by itself at this date and time (its clock holds the years 1990 to "
    "2089).";
inline constexpr const char* StartNow = "The instrument starts recording as soon as the deployment is confirmed.";
inline constexpr const char* Outputs =
    "Send the data over the instrument's serial port while it records. Telemetry through a Wickmark or an "
    "acoustic modem needs it and runs at 9600 bps.";
inline constexpr const char* DeploymentName =
    "Up to 6 letters, digits or punctuation marks, without blanks and / \\ : * ? \" < > |. It names the "
    "deployment file, its log and the recording in the instrument.";
inline constexpr const char* Comment =
    "Up to 80 characters for the deployment log and file; a line break takes two of them.";

// Set Clock dialog.
inline constexpr const char* ClockTime =
    "The date and time the instrument clock is set to when it does not take the computer's time. The clock "
    "holds the years 1990 to 2089.";
inline constexpr const char* PcTime = "Set the instrument clock to this computer's time, to the second.";

} // namespace kestra::gui::whatsthis
