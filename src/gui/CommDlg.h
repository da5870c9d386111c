#pragma once
// CCommDlg, "Communication": the instrument link's port, its two baud rates,
// read time-out, the USB adapter's latency timer, the break method and baud
// search.

#include "gui/CommDlgRules.h"

#include <QDialog>
#include <QSpinBox>

class QCheckBox;
class QComboBox;
class QLabel;

namespace kestra::gui {

// A spin box that takes any typed number, so that the dialog can refuse an
// out-of-range one on OK, while its arrows stay inside the range.
class CRangeSpinBox final : public QSpinBox
{
    Q_OBJECT
public:
    CRangeSpinBox(int lo, int hi, QWidget* parent = nullptr);
    void stepBy(int steps) override;
    int Low() const { return lo_; }
    int High() const { return hi_; }

protected:
    StepEnabled stepEnabled() const override;

private:
    int lo_, hi_;
};

class CCommDlg final : public QDialog
{
    Q_OBJECT
public:
    CCommDlg(const CommValues& values, const std::vector<std::string>& ports, bool adapterDriver, bool extended,
             QWidget* parent = nullptr);

    const CommValues& Values() const { return values_; }

    QComboBox* PortList() const { return port_; }
    QComboBox* BaudList() const { return baud_; }
    QComboBox* HighBaudList() const { return high_; }
    CRangeSpinBox* LatencyEdit() const { return latency_; }
    CRangeSpinBox* TimeoutEdit() const { return timeout_; }
    QCheckBox* HardBreakBox() const { return hardBreak_; }
    QCheckBox* BaudSearchBox() const { return baudSearch_; }
    // The last range message shown (empty when none).
    const QString& LastRangeMessage() const { return lastRangeMessage_; }

public slots:
    void accept() override;

private:
    CommValues values_;
    RateLists rates_;
    QComboBox* port_;
    QComboBox* baud_;
    QComboBox* high_;
    CRangeSpinBox* latency_;
    CRangeSpinBox* timeout_;
    QLabel* latencyLabel_;
    QCheckBox* hardBreak_;
    QCheckBox* baudSearch_;
    QCheckBox* sdCard_;
    QCheckBox* rts_;
    QString lastRangeMessage_;
};

} // namespace kestra::gui
