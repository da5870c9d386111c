#pragma once
// CKestraView: the tabular view in the frame's upper row. It hears of new
// samples through IOnlineViews (a flag only) and redraws from the
// document's copies once a second, never once per record.

#include "gui/views/DataScrollView.h"
#include "gui/views/TabularRows.h"
#include "online/RecordDispatch.h"

namespace kestra::app {
class CDeployDoc;
}

namespace kestra::gui {

class CKestraView final : public CDataScrollView, public IOnlineViews
{
    Q_OBJECT
public:
    explicit CKestraView(app::CDeployDoc& doc, QWidget* parent = nullptr);
    ~CKestraView() override;

    // The texts of the last refresh (for checks and printing).
    const TabularTexts& Texts() const { return texts_; }
    // Recompose now, whether or not the document collects.
    void RefreshNow() { Refresh(true); }

    void AddVelocitySamples() override { fresh_ = true; }
    void AddSystemSamples() override { fresh_ = true; }
    // A probe check feeds no samples, yet the sensors and status go on.
    void UpdateProbeViews() override { fresh_ = true; }

protected:
    const ColorScheme& Scheme() const override;
    void Refresh(bool force) override;
    void Draw(QPainter& painter) override;
    std::string PrintText() const override;
    void FontChosen(const QFont& font) override;
    QSize ContentSize() const override;

private:
    int Row() const { return CharHeight() + 8; }
    int DistanceTop() const;
    // A frame with its title; returns the top of its first row.
    int DrawGroup(QPainter& p, const char* title, int x, int y, int width, int rows) const;
    void DrawRow(QPainter& p, int x, int y, int labelWidth, const char* label, const std::string& value) const;
    void DrawRowPx(QPainter& p, int x, int y, int labelPx, int valuePx, const char* label,
                   const std::string& value) const;
    // The time text is wider than the Status group's 30 cells at common
    // fonts: the group grows to its labels and that text, and the groups to
    // its right move along by as much.
    int StatusLabelPx() const;
    int StatusValuePx() const;
    int StatusWidth() const;
    int StatusGrowth() const;

    app::CDeployDoc& doc_;
    TabularTexts texts_;
    std::array<CAnalogInput, 2> scaling_{};
    bool fresh_ = false;
};

} // namespace kestra::gui
