/*
 * Fixed texts of the online graph and probe check views: menu captions, where '&' marks the access
 * key, probe check tab and axis labels, and printf-style formats for the probe annotation lines.
 */
#pragma once
// Texts of the online graph and probe check views.

namespace kestra::gui::views::text {

inline constexpr const char* MenuClear = "&Clear";
inline constexpr const char* MenuUndoZoom = "Undo &Zoom";
inline constexpr const char* MenuFreeze = "&Freeze";
inline constexpr const char* MenuFreezeAll = "Freeze &All";
inline constexpr const char* MenuPreserve = "&Preserve";
inline constexpr const char* MenuScaling = "&Scaling...";
inline constexpr const char* MenuCustomization = "C&ustomization...";
inline constexpr const char* MenuExport = "E&xport...";

inline constexpr const char* ProbeTitle = "Probe check";
inline constexpr const char* ProbeAmplitudeTab = "Amplitude";
inline constexpr const char* ProbeSnrTab = "SNR";
inline constexpr const char* ProbeAmplitudeLabel = "Amplitude (counts)";
inline constexpr const char* ProbeSnrLabel = "SNR (dB)";
inline constexpr const char* ProbeSampleLabel = "Sample";
inline constexpr const char* ProbeRangeMm = "Range (mm)";
inline constexpr const char* ProbeRangeSample = "Range (sample)";
inline constexpr const char* ProbeAnnotationStart = "Distance||Average";
// Takes two floating distances in cm and then the sound speed as a double, in that order.
inline constexpr const char* ProbeDistanceLine =
    "  Distance to boundary (cm): %8.1f (probe) %8.1f (sampling volume)||Sound speed (m/s): %6.1lf  ";
// Takes seven ints: the three beam ranges, two more values, then the two sample counts.
inline constexpr const char* ProbeSampleLine = "Range: %d(B1)  %d(B2)  %d(B3)  %d  %d||Samples: %d (%d)";

} // namespace kestra::gui::views::text
