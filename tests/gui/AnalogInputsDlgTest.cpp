// The analog inputs dialog keeps every value as precisely as the settings
// store it: OK on an untouched dialog hands back what it was given.

#include "gui/dialogs/AnalogInputsDlg.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTest>

using namespace kestra;
using namespace kestra::gui;

// QTEST_MAIN at the end makes this the test program, and the moc include supplies the code
// Q_OBJECT needs.
class AnalogInputsDlgTest : public QObject
{
    Q_OBJECT

private slots:
    void okKeepsTheStoredDecimals()
    {
        // Six-decimal values, a tiny negative offset and a maximum of 65535 make any rounding or
        // clamping between the dialog's widgets and Values() show up as a mismatch.
        CAnalogInputsDlg::Scalings start;
        start[0].sensorMin = 0.123456;
        start[0].sensorMax = 4.987654;
        start[0].unitMin = -12.000001;
        start[0].unitMax = 100.5;
        start[1].offset = -0.000123;
        start[1].unitMax = 65535.0;
        CAnalogInputsDlg dlg(start);
        // show() rather than exec() keeps the dialog non-modal, so the test can click OK without
        // blocking.
        dlg.show();
        auto* box = dlg.findChild<QDialogButtonBox*>();
        QVERIFY(box != nullptr);
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        // Clicking OK must accept the dialog before Values() is read.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        const auto v = dlg.Values();
        for (std::size_t i = 0; i < 2; ++i) {
            QCOMPARE(v[i].sensorMin, start[i].sensorMin);
            QCOMPARE(v[i].sensorMax, start[i].sensorMax);
            QCOMPARE(v[i].unitMin, start[i].unitMin);
            QCOMPARE(v[i].unitMax, start[i].unitMax);
            QCOMPARE(v[i].offset, start[i].offset);
        }
    }
};

QTEST_MAIN(AnalogInputsDlgTest)
#include "AnalogInputsDlgTest.moc"
