// The configurator path utilities over support libraries laid out on disk:
// which content folders a library gives, the range checks, the library list,
// the file walk, and the display name read from "devicesupport.xml".

#include "app_framework/utilities/vxpathutils.h"
#include "testsupport/environment/encodeddocument.h"
#include "testsupport/environment/unprivileged.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace nimbar::config_toolkit;

namespace {

// Creates any missing parent folders first, then replaces the file's content and checks that every
// byte was written.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

void writeVersion(const QString& folder, const QString& version)
{
    // Writes the version as the only element of version.xml; for example, "8.2" gives
    // <version>8.2</version>.
    writeFile(folder + QStringLiteral("/version.xml"), "<version>" + version.toUtf8() + "</version>\n");
}

// Lays out the folders (relative to `library`); a "name:version" item also
// gets a version file, a bare name none.
void layOut(const QString& library, const QStringList& folders)
{
    for (const QString& item : folders) {
        // The part before the first ':' is the folder. "udd_4.1:4.1" makes mylib/udd_4.1 with a
        // version file holding 4.1, while "udd_4.1/devices" makes only the folder.
        const QString folder = library + QLatin1Char('/') + item.section(QLatin1Char(':'), 0, 0);
        QVERIFY(QDir().mkpath(folder));
        if (item.contains(QLatin1Char(':')))
            writeVersion(folder, item.section(QLatin1Char(':'), 1));
    }
}

// "<kind> <folder relative to the library> <folder version>" per entry, kinds in order.
QStringList describe(const VxPathUtils& utils, const QString& library)
{
    QStringList lines;
    // Kinds are walked by number. The expected lines in contentFolders_data use 1 for udd devices
    // through 5 for personalities, and they follow the same order.
    for (int kind = UddDevices; kind <= Personalities; ++kind) {
        for (const SupportLibraryEntry& entry : utils.entries(kind)) {
            lines << QStringLiteral("%1 %2 %3")
                         .arg(kind)
                         .arg(QDir(library).relativeFilePath(entry.folder.absolutePath()))
                         .arg(entry.folderVersion.toString(true));
        }
    }
    return lines;
}

// Builds the path utilities from one scanned library. Tag 2 is set so that newestVersion can check
// that tag() carries it through the move.
VxPathUtils scanned(const QString& library, const QString& name, const VxVersion& version)
{
    VxPathUtilsData data;
    data.tag = 2;
    data.scanSupportLibrary(QDir(library), name, version);
    return VxPathUtils(std::move(data));
}

// Device support files after their XML declaration: a name that is no ASCII,
// and the same file with entities that would give it two million characters.
const QString kNamed = QStringLiteral("\n<DeviceSupportLibrary displayName=\"P\u00e9riph\u00e9riques\"/>\n");
const QString kDeclared = QStringLiteral("\n<!DOCTYPE d [\n<!ENTITY a \"%1\">\n]>\n<DeviceSupportLibrary "
                                         "displayName=\"%2\"/>\n")
                              .arg(QString(4000, QLatin1Char('a')), QStringLiteral("&a;").repeated(500));
// The parameter entity c holds a 4000-character comment and is referenced 500 times inside the
// internal subset, so the declarations would grow large if expanded, not just the name.
const QString kParameters = QStringLiteral("\n<!DOCTYPE d [\n<!ENTITY % c \"<!-- %1 -->\">\n%2\n]>\n"
                                           "<DeviceSupportLibrary displayName=\"Named\"/>\n")
                                .arg(QString(4000, QLatin1Char('x')), QStringLiteral("%c;").repeated(500));

// Holds the debug messages in the LOCAL category while collectLocalDebug is installed as the
// message handler.
QStringList g_localDebug;

void collectLocalDebug(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Other message types and categories are dropped, not passed on to the previous handler.
    if (type == QtDebugMsg && qstrcmp(context.category, "LOCAL") == 0)
        g_localDebug << text;
}

} // namespace

class TstVxPathUtils : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void contentFolders_data();
    void contentFolders();
    void libraryDescriptionsInNaturalOrder();
    void forEachFileFilters_data();
    void forEachFileFilters();
    void newestVersion();
    void displayName_data();
    void displayName();
    void otherDeclarationsRefused_data();
    void otherDeclarationsRefused();
    void unreadableFileGivesFolderName();
    void constants();

private:
    // Each test's library lives in a folder named mylib, which is also the name expected whenever
    // no display name can be read.
    QString library() const { return m_dir->path() + QStringLiteral("/mylib"); }

    // Replaced by init before each test function and each data row, so every row starts from an
    // empty folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstVxPathUtils::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TstVxPathUtils::contentFolders_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("libraryVersion");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("tooNew"); // the range failure's library location, or empty
    QTest::addColumn<QString>("tooOld");

    // device-info content takes the place of the other kinds. Its two folders give entries 4 and
    // 5, while udd_4.1/devices, devices and modules give none.
    QTest::newRow("device-info hides udd, devices and modules")
        << QStringList {"device-info/personalities_8.2:8.2", "device-info/device-db-supplemental_4.0:4.0",
                        "udd_4.1:4.1", "udd_4.1/devices", "devices", "modules"}
        << "1.0" << QStringList {"4 device-info/device-db-supplemental_4.0 4.0", "5 device-info/personalities_8.2 8.2"}
        << "" << "";
    // With library 1.0, 8.5 is the newest supported personalities version; 9.0 is passed over as
    // long as a supported one exists.
    QTest::newRow("newest supported personalities")
        << QStringList {"personalities_7.0:7.0", "personalities_8.5:8.5", "personalities_9.0:9.0"} << "1.0"
        << QStringList {"5 personalities_8.5 8.5"} << "" << "";
    // Nothing supported: the newest is taken, and the check names the library.
    QTest::newRow("only a newer personalities folder")
        << QStringList {"personalities_9.0:9.0"} << "1.0" << QStringList {"5 personalities_9.0 9.0"} << "mylib" << "";
    // The udd entry is the devices subfolder, and it takes the version from udd_4.1's version
    // file. 1.1.1 fails the older check, while 1.1.2 in the next row passes.
    QTest::newRow("udd older than supported")
        << QStringList {"udd_4.1:1.1.1", "udd_4.1/devices"} << "1.0" << QStringList {"1 udd_4.1/devices 1.1.1"} << ""
        << "mylib";
    QTest::newRow("udd at the lowest supported")
        << QStringList {"udd_4.1:1.1.2", "udd_4.1/devices"} << "1.0" << QStringList {"1 udd_4.1/devices 1.1.2"} << ""
        << "";
    // A udd folder without a devices subfolder, or without a version file, gives no entry at all.
    QTest::newRow("udd without devices") << QStringList {"udd_4.0:4.0"} << "1.0" << QStringList() << "" << "";
    QTest::newRow("udd without version file") << QStringList {"udd_4.0", "udd_4.0/devices"} << "1.0" << QStringList()
                                              << "" << "";
    // The library's version for both; modules have no limits.
    QTest::newRow("devices and modules of a newer library")
        << QStringList {"devices", "modules"} << "5.0" << QStringList {"2 devices 5.0", "3 modules 5.0"} << "mylib"
        << "";
    // Even at library version 0.1, modules fail neither check.
    QTest::newRow("modules alone never fail") << QStringList {"modules"} << "0.1" << QStringList {"3 modules 0.1"}
                                              << "" << "";
    QTest::newRow("personalities without version file") << QStringList {"personalities_8.0"} << "1.0" << QStringList()
                                                        << "" << "";
}

void TstVxPathUtils::contentFolders()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, libraryVersion);
    QFETCH(QStringList, entries);
    QFETCH(QString, tooNew);
    QFETCH(QString, tooOld);
    layOut(library(), folders);

    // Every row's library version must parse, since value() is taken without a check.
    const VxPathUtils utils = scanned(library(), QStringLiteral("My Library"), VxVersion::fromString(libraryVersion).value());

    QCOMPARE(describe(utils, library()), entries);
    const VxError newer = utils.checkNotNewer();
    const VxError older = utils.checkNotOlder();
    QCOMPARE(newer.isFailure(), !tooNew.isEmpty());
    QCOMPARE(older.isFailure(), !tooOld.isEmpty());
    // Both range messages must end with this block, which names the library, its version and its
    // absolute location.
    const QString where = QStringLiteral("\n\nCurrent library:\nMy Library %1\nLocation:\n%2")
                              .arg(libraryVersion, QDir(library()).absolutePath());
    if (newer.isFailure()) {
        // Only the newer-content failure is checked for code -1.
        QCOMPARE(newer.code(), -1);
        QVERIFY(newer.message().startsWith("The referenced 'configurator support library' contains newer content"));
        QVERIFY2(newer.message().endsWith(where), qPrintable(newer.message()));
    }
    if (older.isFailure()) {
        QVERIFY(older.message().startsWith("The referenced 'configurator support library' contains older content"));
        QVERIFY2(older.message().endsWith(where), qPrintable(older.message()));
    }
}

void TstVxPathUtils::libraryDescriptionsInNaturalOrder()
{
    VxPathUtilsData data;
    // Each name serves as both the folder and the library name, and each library gets devices and
    // modules, so every library yields two entries.
    const QStringList names {"lib 10", "alpha", "lib 2", "Alpha", "Beta"};
    for (const QString& name : names) {
        const QString folder = m_dir->path() + QLatin1Char('/') + name;
        layOut(folder, {"devices", "modules"});
        data.scanSupportLibrary(QDir(folder), name, VxVersion(1, 0));
    }
    // The expected list orders "lib 2" before "lib 10", so digits compare as numbers, and "alpha"
    // before "Beta", so case is ignored in the order.
    const VxPathUtils utils(std::move(data));
    // One per library however many entries; "Alpha 1.0" equals "alpha 1.0", the first kept.
    QCOMPARE(utils.libraryDescriptions(), (QStringList {"alpha 1.0", "Beta 1.0", "lib 2 1.0", "lib 10 1.0"}));
}

void TstVxPathUtils::forEachFileFilters_data()
{
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QStringList>("files");

    // The empty text in the list matches none of these files. b.txt and .hidden are left out, and
    // only the .xml files are seen, nested ones included.
    QTest::newRow("xml and an empty text") << QStringList {"xml", ""}
                                           << QStringList {"devices/a.xml", "devices/nested/deep/c.xml"};
    QTest::newRow("no extensions") << QStringList()
                                   << QStringList {"devices/.hidden", "devices/a.xml", "devices/b.txt",
                                                   "devices/nested/deep/c.xml"};
}

void TstVxPathUtils::forEachFileFilters()
{
    QFETCH(QStringList, extensions);
    QFETCH(QStringList, files);
    for (const char* file : {"devices/a.xml", "devices/b.txt", "devices/.hidden", "devices/nested/deep/c.xml",
                                "modules/m.xml"})
        writeFile(library() + QLatin1Char('/') + QLatin1String(file), "x");
    const VxPathUtils utils = scanned(library(), QStringLiteral("lib"), VxVersion(1, 2));

    QStringList seen;
    utils.forEachFile(Devices, extensions,
                      [this, &seen](const QFileInfo& file) { seen << QDir(library()).relativeFilePath(file.filePath()); });
    // Sorted, so the comparison does not depend on the order of the walk.
    seen.sort();
    QCOMPARE(seen, files);
}

void TstVxPathUtils::newestVersion()
{
    layOut(library(), {"device-info/personalities_8.2:8.2"});
    const VxPathUtils utils = scanned(library(), QStringLiteral("lib"), VxVersion(1, 0));
    // The rows expect the greater of the given version and the newest entry of the kind: 8.2 over
    // 1.0, 9.0 over 8.2, and 3.1 when the kind has no entries.
    QCOMPARE(utils.newestVersion(Personalities, VxVersion(1, 0)), VxVersion(8, 2));
    QCOMPARE(utils.newestVersion(Personalities, VxVersion(9, 0)), VxVersion(9, 0));
    QCOMPARE(utils.newestVersion(UddDevices, VxVersion(3, 1)), VxVersion(3, 1));
    QVERIFY(utils.entries(UddDevices).isEmpty());
    QCOMPARE(utils.tag(), 2);
}

void TstVxPathUtils::displayName_data()
{
    QTest::addColumn<QByteArray>("content"); // "FIFO" makes a FIFO
    QTest::addColumn<QString>("name");

    QTest::newRow("displayName") << QByteArray("<DeviceSupportLibrary displayName=\"X Devices\"/>") << "X Devices";
    QTest::newRow("without the attribute") << QByteArray("<DeviceSupportLibrary version=\"1\"/>") << "mylib";
    // The first DeviceSupportLibrary has no displayName, so the name comes from the second, nested
    // one.
    QTest::newRow("first element with it, nested")
        << QByteArray("<root><DeviceSupportLibrary/><DeviceSupportLibrary displayName=\"Second\"/></root>")
        << "Second";
    // A parse error after the attribute still keeps the name already read.
    QTest::newRow("error after the name") << QByteArray("<DeviceSupportLibrary displayName=\"Kept\"><oops>")
                                          << "Kept";
    QTest::newRow("empty") << QByteArray() << "mylib";
    QTest::newRow("not XML") << QByteArray("{ json }") << "mylib";
    // A FIFO with no writer, standing in place of the file, must still give the folder name.
    QTest::newRow("FIFO") << QByteArray("FIFO") << "mylib";
    // Each &c; stands for 16 &b;, which comes to 256 copies of entity a. The name holds 5000 of
    // them and must be refused, giving the folder name.
    QByteArray entities = "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                          "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
                          "<DeviceSupportLibrary displayName=\"";
    for (int i = 0; i < 5000; ++i)
        entities += "&c;";
    QTest::newRow("entity expansion") << entities + "\"/>" << "mylib";
    // Another encoding reads as the reader reads it: its name as in UTF-8,
    // and its entities refused before any expands.
    for (const QString& encoding : {QStringLiteral("IBM037"), QStringLiteral("UTF-16")}) {
        QTest::addRow("name in %s", qPrintable(encoding))
            << encodedDocument(encoding, kNamed) << QStringLiteral("P\u00e9riph\u00e9riques");
        QTest::addRow("entity references in %s", qPrintable(encoding))
            << encodedDocument(encoding, kDeclared) << "mylib";
        QTest::addRow("parameter entities in %s", qPrintable(encoding))
            << encodedDocument(encoding, kParameters) << "mylib";
    }
    // A displayName of 10 MiB (10,485,760 bytes) is not taken; the folder name is expected.
    QTest::newRow("10 MB") << "<DeviceSupportLibrary displayName=\"" + QByteArray(10 * 1024 * 1024, 'n') + "\"/>"
                           << "mylib";
}

void TstVxPathUtils::displayName()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, name);
    const QString file = library() + QStringLiteral("/devicesupport.xml");
    // The content "FIFO" is a sentinel: instead of a file, a named pipe readable and writable only
    // by its owner is made.
    if (content == "FIFO") {
        QVERIFY(QDir().mkpath(library()));
        QCOMPARE(mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else {
        writeFile(file, content);
    }
    QCOMPARE(deviceSupportLibraryName(QDir(library())), name);
}

void TstVxPathUtils::otherDeclarationsRefused_data()
{
    QTest::addColumn<QByteArray>("content");

    // The reader applies each encoding named in turn and reads the rest in the last.
    QTest::newRow("name, UTF-8 then IBM037") << twiceNamedDocument("UTF-8", "IBM037", kNamed);
    QTest::newRow("entity references, UTF-8 then IBM037") << twiceNamedDocument("UTF-8", "IBM037", kDeclared);
    QTest::newRow("entity references, IBM037 then ISO-8859-1") << twiceNamedDocument("IBM037", "ISO-8859-1", kDeclared);
    QTest::newRow("parameter entities, UTF-8 then IBM037") << twiceNamedDocument("UTF-8", "IBM037", kParameters);
    QTest::newRow("parameter entities, IBM037 then ISO-8859-1")
        << twiceNamedDocument("IBM037", "ISO-8859-1", kParameters);
}

// A declaration that names two encodings is refused before the reader reads
// any of the file: the folder's name stands, and the log says why.
void TstVxPathUtils::otherDeclarationsRefused()
{
    QFETCH(QByteArray, content);
    const QString file = library() + QStringLiteral("/devicesupport.xml");
    writeFile(file, content);

    // The list is cleared and the handler hooked in just around the one call, so only messages
    // from that call are compared.
    g_localDebug.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectLocalDebug);
    const QString name = deviceSupportLibraryName(QDir(library()));
    qInstallMessageHandler(previous);
    QCOMPARE(name, QStringLiteral("mylib"));
    // Exactly one message is expected: the parse failure naming the file, then the declaration
    // rule it broke.
    QCOMPARE(
        g_localDebug,
        QStringList(QStringLiteral("Failed to parse ") + file
                    + QStringLiteral("an XML declaration must give its version, then at most one encoding, then at "
                                     "most one standalone, in the form XML defines")));
}

void TstVxPathUtils::unreadableFileGivesFolderName()
{
    SENTREL_RUN_UNPRIVILEGED();
    const QString file = library() + QStringLiteral("/devicesupport.xml");
    writeFile(file, "<DeviceSupportLibrary displayName=\"Hidden\"/>");
    // Leaving the owner only write permission makes the read fail. An account that ignores
    // permission bits would read the name anyway.
    QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
    QCOMPARE(deviceSupportLibraryName(QDir(library())), QStringLiteral("mylib"));
}

void TstVxPathUtils::constants()
{
    // The marker files are expected in exactly this order.
    QCOMPARE(supportLibraryMarkerFiles(), (QStringList {"devicesupport.xml", "props.json"}));
    SupportLibraryEntry entry;
    entry.libraryName = QStringLiteral("Lib");
    entry.libraryVersion = VxVersion(1, 2, 3, 4);
    // The description is the name and the full version joined by a space.
    QCOMPARE(describeSupportLibrary(entry), QStringLiteral("Lib 1.2.3.4"));
}

QTEST_GUILESS_MAIN(TstVxPathUtils)
#include "tst_vxpathutils.moc"
