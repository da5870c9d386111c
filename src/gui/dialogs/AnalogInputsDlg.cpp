/*
 * Builds a grid with a header row and one row of editors for each of the two analog inputs, seeded
 * from the given scalings. Values reads the scalings back from those editors. The widgets are
 * created once in the constructor and kept in rows_, and Values only reads them, so it can be
 * called after exec returns. The conversion combo's index is turned back into a stored key: index
 * 1 becomes the oxygen key and anything else becomes the no-conversion key.
 */
#include "gui/dialogs/AnalogInputsDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kestra::gui {

namespace {

constexpr const char* kCaption = "Analog Inputs";
constexpr const char* kConversionNone = "NONE";
constexpr const char* kConversionOxygen = "DO% sat -> mg/l (ppm)";
constexpr const char* kOxygenConversionKey = "1";
constexpr const char* kNoConversionKey = "0";
constexpr const char* kRule =
    "Scaling and conversion to Engineering Units:\n"
    "value = (Eng. max - Eng. min) / (Dmax - Dmin) x (count - Dmin) + Eng. min + offset,\n"
    "where Dmin and Dmax are the sensor's minimum and maximum volts as counts of the 0-5 V input (x 65535 / 5).";
// This bound applies to every numeric box because a spin box needs a finite range; a stored value
// beyond ±1e9 is clamped by setValue.
constexpr double kLimit = 1e9;
// As many decimals as the settings keep ("%lf"): OK must not round a value
// the user never touched.
constexpr int kStoredDecimals = 6;

// Decimals are set before range and value because QDoubleSpinBox rounds both to its current
// decimals; setting the decimals last would already have cut the digits.
QDoubleSpinBox* Number(QWidget* parent, double value, double min, double max)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setDecimals(kStoredDecimals);
    box->setRange(min, max);
    box->setValue(value);
    box->setMinimumWidth(100);
    return box;
}

} // namespace

CAnalogInputsDlg::CAnalogInputsDlg(const Scalings& values, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AnalogInputsDlg"));
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* grid = new QGridLayout;
    // Column 0 holds the "Input n" labels, so the header starts with an empty cell. The leading
    // line breaks put the second-line headers under their two-line group titles.
    const char* headers[] = {"", "Sensor Units\nmin (Volts)", "\nmax (Volts)", "Engineering Units\nmin", "\nmax",
                             "\nunits", "Conversion\n", "\noffset", "Label\n"};
    for (int c = 0; c < 9; ++c) grid->addWidget(new QLabel(QString::fromLatin1(headers[c]), this), 0, c);
    for (int i = 0; i < 2; ++i) {
        // Input i edits into rows_[i] but sits on grid row i + 1, because row 0 holds the headers.
        const app::AnalogChannelScaling& v = values[static_cast<std::size_t>(i)];
        Row& r = rows_[static_cast<std::size_t>(i)];
        r.sensorMin = Number(this, v.sensorMin, -kLimit, kLimit);
        r.sensorMax = Number(this, v.sensorMax, -kLimit, kLimit);
        r.unitMin = Number(this, v.unitMin, -kLimit, kLimit);
        r.unitMax = Number(this, v.unitMax, -kLimit, kLimit);
        r.offset = Number(this, v.offset, -kLimit, kLimit);
        r.unit = new QLineEdit(QString::fromStdString(v.unit), this);
        r.label = new QLineEdit(QString::fromStdString(v.label), this);
        r.unit->setMinimumWidth(80);
        r.label->setMinimumWidth(110);
        r.conversion = new QComboBox(this);
        r.conversion->addItem(QString::fromLatin1(kConversionNone));
        r.conversion->addItem(QString::fromLatin1(kConversionOxygen));
        // Any stored key other than kOxygenConversionKey shows as NONE.
        r.conversion->setCurrentIndex(v.conversion == kOxygenConversionKey ? 1 : 0);
        // Object names carry the 1-based input number (sensorMin1, sensorMin2, and so on), so each
        // editor can be found by name.
        const QString suffix = QString::number(i + 1);
        r.sensorMin->setObjectName(QStringLiteral("sensorMin") + suffix);
        r.sensorMax->setObjectName(QStringLiteral("sensorMax") + suffix);
        r.unitMin->setObjectName(QStringLiteral("unitMin") + suffix);
        r.unitMax->setObjectName(QStringLiteral("unitMax") + suffix);
        r.offset->setObjectName(QStringLiteral("offset") + suffix);
        r.unit->setObjectName(QStringLiteral("unit") + suffix);
        r.label->setObjectName(QStringLiteral("label") + suffix);
        r.conversion->setObjectName(QStringLiteral("conversion") + suffix);
        const int row = i + 1;
        grid->addWidget(new QLabel(QStringLiteral("Input %1").arg(i + 1), this), row, 0);
        // The order of these cells sets the column order and must match headers: unit comes before
        // conversion and offset, which is not the order of the Row fields.
        QWidget* cells[] = {r.sensorMin, r.sensorMax, r.unitMin, r.unitMax, r.unit, r.conversion, r.offset, r.label};
        for (int c = 0; c < 8; ++c) grid->addWidget(cells[c], row, c + 1);
    }
    auto* rule = new QLabel(QString::fromLatin1(kRule), this);
    rule->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(rule);
    layout->addWidget(buttons);
}

CAnalogInputsDlg::Scalings CAnalogInputsDlg::Values() const
{
    Scalings out;
    for (std::size_t i = 0; i < 2; ++i) {
        const Row& r = rows_[i];
        app::AnalogChannelScaling& v = out[i];
        v.sensorMin = r.sensorMin->value();
        v.sensorMax = r.sensorMax->value();
        v.unitMin = r.unitMin->value();
        v.unitMax = r.unitMax->value();
        v.offset = r.offset->value();
        v.unit = r.unit->text().toStdString();
        v.label = r.label->text().toStdString();
        // Only index 1 stores the oxygen key. NONE, or no selection, stores kNoConversionKey, so a
        // stored key of any other value comes back as kNoConversionKey after OK.
        v.conversion.assign(r.conversion->currentIndex() == 1 ? std::string_view(kOxygenConversionKey)
                                                             : std::string_view(kNoConversionKey));
    }
    return out;
}

} // namespace kestra::gui
