// The QSettings store: text stays text and integers stay integers across a
// save and a reload, a value of the other kind reads as absent, sections are
// removed whole, and a damaged file loses only its damaged lines.

#include "app/AppSettings.h"
#include "gui/QtSettingsStore.h"
#include "gui/SettingsFileFormat.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kestra;
using namespace kestra::gui;

// Round-trips values through CQtSettingsStore on a real file in a temporary folder, and feeds
// ReadSettingsFile a hand-built byte buffer. The write tests fill one store inside a block, so the
// writing store is gone before a second store opens the same file, and the reads then show what
// reached the file. The last test saves a whole app::AppSettings under one section name, loads it
// back with LoadSettings and compares the two with ==.
class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void kindsSurviveAReload()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Kestra.settings"));
        {
            CQtSettingsStore store(file);
            store.SetText("Settings", "BaudRate", "19200");
            store.SetInt("Settings", "BaudSearch", 1);
            store.SetInt("Settings", "Negative", -5);
            store.SetText("Settings\\CTSensor", "CommPort", "COM1");
            // Quotes, a backslash and a carriage return sit inside a value that the file writes
            // between quotes; the read-back below expects them unchanged.
            store.SetText("Settings", "Odd", "a \"quoted\"\\path\rline");
        }
        CQtSettingsStore store(file);
        QCOMPARE(store.GetText("Settings", "BaudRate", "x"), std::string("19200"));
        QCOMPARE(store.GetInt("Settings", "BaudSearch", 7), 1);
        QCOMPARE(store.GetInt("Settings", "Negative", 7), -5);
        QCOMPARE(store.GetText("Settings\\CTSensor", "CommPort", "x"), std::string("COM1"));
        QCOMPARE(store.GetText("Settings", "Odd", "x"), std::string("a \"quoted\"\\path\rline"));
        // The kind is part of the format: the other kind reads as absent.
        QCOMPARE(store.GetInt("Settings", "BaudRate", 7), 7);
        // An int written as 1 does not come back as the text "1": the default is returned, just as
        // for the key below that never existed.
        QCOMPARE(store.GetText("Settings", "BaudSearch", "x"), std::string("x"));
        QCOMPARE(store.GetText("Settings", "Missing", "def"), std::string("def"));
    }

    void deleteSectionRemovesEverythingBelow()
    {
        QTemporaryDir dir;
        CQtSettingsStore store(dir.filePath(QStringLiteral("s.settings")));
        store.SetText("Settings\\Devices\\Aux3", "Type", "CT");
        store.SetText("Settings\\Devices\\Aux3\\SerialPort", "CommPort", "COM4");
        store.SetText("Settings\\Devices\\Aux2", "Type", "CT");
        // Aux3's subsection SerialPort goes with it, while the sibling Aux2 under the same Devices
        // prefix stays.
        store.DeleteSection("Settings\\Devices\\Aux3");
        QCOMPARE(store.GetText("Settings\\Devices\\Aux3", "Type", "-"), std::string("-"));
        QCOMPARE(store.GetText("Settings\\Devices\\Aux3\\SerialPort", "CommPort", "-"), std::string("-"));
        QCOMPARE(store.GetText("Settings\\Devices\\Aux2", "Type", "-"), std::string("CT"));
    }

    void damagedLinesAreSkipped()
    {
        // Of the ten lines, only the two section headers and three entries are well formed: a
        // quoted text, an 8-digit dword, and a key under a header written with a slash and CRLF
        // ends. An unclosed quote, a 9-digit dword, non-hex digits, an unquoted line and text
        // after the closing quote are each dropped without failing the read.
        QByteArray bytes("[Settings]\n"
                         "\"Good\"=\"yes\"\n"
                         "\"Unclosed=\"no\n"
                         "\"Number\"=dword:0000002a\n"
                         "\"TooLong\"=dword:123456789\n"
                         "\"NotHex\"=dword:zz\n"
                         "garbage line\n"
                         "\"Trailing\"=\"x\" extra\n"
                         "[Settings/Sub]\r\n"
                         "\"Key\"=\"v\"\r\n");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QSettings::SettingsMap map;
        // The read still returns true with bad lines present.
        QVERIFY(ReadSettingsFile(buffer, map));
        QCOMPARE(map.value(QStringLiteral("Settings/Good")).toString(), QStringLiteral("yes"));
        // dword:0000002a gives an int, 0x2a = 42, not a string.
        QCOMPARE(map.value(QStringLiteral("Settings/Number")).typeId(), int(QMetaType::Int));
        QCOMPARE(map.value(QStringLiteral("Settings/Number")).toInt(), 42);
        // Section and key join with '/' into the map key, so Settings/Sub plus Key gives
        // Settings/Sub/Key.
        QCOMPARE(map.value(QStringLiteral("Settings/Sub/Key")).toString(), QStringLiteral("v"));
        // Exactly three entries: none of the five damaged lines left a partial value behind.
        QCOMPARE(map.size(), 3);
    }

    void applicationSettingsRoundTrip()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Kestra.settings"));
        app::SettingsEnvironment env;
        env.programFolder = "/opt/kestra/";
        app::AppSettings saved = app::DefaultSettings(env);
        saved.serialPort = "sim:";
        saved.baudRate = 9600;
        saved.timeConst = 2.5;
        saved.colorScheme = 0;
        // One default-constructed aux device, typed CT, so the device list takes part in the round
        // trip.
        saved.auxDevices.push_back({});
        saved.auxDevices.back().type = "CT";
        {
            CQtSettingsStore store(file);
            // Saved under Settings1, not under the plain Settings section.
            app::SaveSettings(store, "Settings1", saved);
        }
        CQtSettingsStore store(file);
        const app::AppSettings loaded = app::LoadSettings(store, "Settings1", env);
        QVERIFY(loaded == saved);
        // Copies keep apart: the first copy's section is untouched.
        QCOMPARE(store.GetText("Settings", "SerialPort", "-"), std::string("-"));
    }
};

QTEST_MAIN(SettingsStoreTest)
#include "SettingsStoreTest.moc"
