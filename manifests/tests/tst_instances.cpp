/*
 * Qt Test cases for the asset and BSP instance readers. QTest runs init before every case, so each
 * case starts with a fresh temporary directory. The case then builds folders and files there with
 * folder and write, loads them through AssetInstance::load or BspInstance::fromDirectory, and
 * checks the resulting name, version, properties, format and capabilities, plus the error texts
 * gathered in a QueryAPIErrorList. Each data-driven slot is paired with a _data slot that declares
 * the columns and rows, and the test slot fetches those columns under the same names. Other cases
 * cover the upward search for a folder holding bsp.mk, capability matching against a manifest
 * item, clones that share the parsed document, and replay of stored props.json inputs through both
 * readers.
 */
#include "manifests/assetinstance.h"
#include "manifests/bspinstance.h"
#include "manifests/capabilitiesprovider.h"
#include "manifests/manifestgroup.h"
#include "projects/bspjson.h"
#include "testsupport/environment/groupbuilder.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/versionchecks.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;

class tst_Instances : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void load_data();
    void load();
    void bspFromDirectory_data();
    void bspFromDirectory();
    void missingPropsMakesNoBsp();
    void findBspDirectory_data();
    void findBspDirectory();
    void supportsItem_data();
    void supportsItem();
    void cloneWithNameSharesTheDocument();
    void keptFuzzInputs();

private:
    QString folder(const QString& relative) const;
    void write(const QString& relative, const QByteArray& content) const;

    // Owned per test case; assigning a new one in init destroys the previous QTemporaryDir, which
    // removes that directory and everything written into it, so no case sees another case's files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Instances::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns the path under the temporary directory after creating it with any missing parents;
// mkpath also succeeds when the folder already exists, so callers may call it for a folder that
// write creates too.
QString tst_Instances::folder(const QString& relative) const
{
    const QString path = m_dir->filePath(relative);
    QDir().mkpath(path);
    return path;
}

// Creates the parent folders first, then creates or truncates the file; a failed open or a short
// write calls qFatal, which ends the whole test process rather than failing only the current case.
void tst_Instances::write(const QString& relative, const QByteArray& content) const
{
    const QString path = m_dir->filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Each row sets up an asset folder and gives the expected outcome of AssetInstance::load. In load,
// an error entry ending in '*' is matched as a prefix only, and %1 is replaced by the absolute
// path of props.json.
void tst_Instances::load_data()
{
    QTest::addColumn<QString>("versionTxt"); // not written when empty
    QTest::addColumn<QString>("versionXml");
    QTest::addColumn<QByteArray>("props"); // not written when empty
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("errors"); // "%1": the path of props.json

    // When version.txt is present, its 3.1.0 is taken over the 2.0 in props.json, while the
    // properties (key core) still come from props.json.
    QTest::newRow("version.txt wins over props.json") << "3.1.0\n"
                                                      << QString() << QByteArray(R"({"core":{"version":"2.0"}})")
                                                      << true << "3.1.0" << QStringList {"core"} << QStringList();
    QTest::newRow("version from props.json, two keys")
        << QString() << QString() << QByteArray(R"({"core":{"version":"1.2.3"},"kind":"lib"})") << true << "1.2.3"
        << QStringList {"core", "kind"} << QStringList();
    QTest::newRow("core.version not valid")
        << QString() << QString() << QByteArray(R"({"core":{"version":"abc"}})") << false << QString()
        << QStringList {"core"}
        << QStringList {"ERROR:cannot parse middleware property file '%1' - property 'core.version' is not valid - "
                        "'abc'"};
    // A numeric core.version gives no version but no error and a successful load, unlike the
    // string 'abc' in the row above, which fails the load.
    QTest::newRow("core.version of another type") << QString() << QString() << QByteArray(R"({"core":{"version":3}})")
                                                  << true << QString() << QStringList {"core"} << QStringList();
    QTest::newRow("array") << QString() << QString() << QByteArray("[1]") << false << QString() << QStringList()
                           << QStringList {"ERROR:cannot parse middleware property file '%1' - file does not contain "
                                           "a JSON object"};
    QTest::newRow("not JSON") << QString() << QString() << QByteArray("{") << false << QString() << QStringList()
                              << QStringList {"ERROR:cannot parse middleware property file '%1' - unterminated object"};
    // A repeated key is a parse error that fails the load and leaves no properties at all, not
    // even the first core.
    QTest::newRow("repeated member")
        << QString() << QString() << QByteArray(R"({"core":{"version":"1.0"},"core":[]})") << false << QString()
        << QStringList() << QStringList {"ERROR:cannot parse middleware property file '%1' - duplicate member 'core'"};
    // A folder without props.json still loads, with an empty version, no keys and no errors.
    QTest::newRow("no props.json") << QString() << QString() << QByteArray() << true << QString() << QStringList()
                                   << QStringList();
    // An unreadable version.xml only adds a warning and leaves the version empty; the 2.0 in
    // props.json is not used in its place.
    QTest::newRow("version.xml, unreadable version: a warning only")
        << QString() << "<version>x.y</version>" << QByteArray(R"({"core":{"version":"2.0"}})") << true << QString()
        << QStringList {"core"} << QStringList {"WARNING:*"};
    // An unreadable version.txt adds an error, yet load still returns true; props.json is {} here,
    // so there are no keys.
    QTest::newRow("version.txt, unreadable version: an error, still loaded")
        << "not a version\n"
        << QString() << QByteArray("{}") << true << QString() << QStringList() << QStringList {"ERROR:*"};
}

void tst_Instances::load()
{
    QFETCH(QString, versionTxt);
    QFETCH(QString, versionXml);
    QFETCH(QByteArray, props);
    QFETCH(bool, loaded);
    QFETCH(QString, version);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, errors);

    // The asset folder is created even when no file is written, so the no-props row loads an
    // existing empty directory.
    const QDir asset(folder(QStringLiteral("asset")));
    if (!versionTxt.isEmpty())
        write(QStringLiteral("asset/version.txt"), versionTxt.toUtf8());
    if (!versionXml.isEmpty())
        write(QStringLiteral("asset/version.xml"), versionXml.toUtf8());
    if (!props.isEmpty())
        write(QStringLiteral("asset/props.json"), props);

    QueryAPIErrorList list;
    AssetInstance instance;
    // directoryPath is empty before load and equals the given directory afterwards, whether or not
    // load succeeded.
    QVERIFY(instance.directoryPath().isEmpty());
    QCOMPARE(instance.load(&list, asset), loaded);
    QCOMPARE(instance.directoryPath(), asset.path());
    // An empty expected string means a default-constructed Version.
    QCOMPARE(instance.version(), version.isEmpty() ? Version() : Version(version));
    QCOMPARE(instance.properties().keys(), keys);
    // The texts carry their severity prefix, as in the data rows, and are compared in the order
    // they were added.
    const QStringList texts = typedErrorTexts(list);
    QCOMPARE(texts.size(), errors.size());
    for (int i = 0; i < errors.size(); ++i) {
        // For 'WARNING:*', arg leaves the text unchanged and the chopped prefix 'WARNING:' accepts
        // any warning; rows without '*' must match exactly after %1 is filled in.
        const QString expected = errors.at(i).arg(asset.absoluteFilePath(QStringLiteral("props.json")));
        if (expected.endsWith(QLatin1Char('*')))
            QVERIFY2(texts.at(i).startsWith(expected.chopped(1)), qPrintable(texts.at(i)));
        else
            QCOMPARE(texts.at(i), expected);
    }
}

// Rows give a folder relative to the temporary directory, whether bsp.mk is written there, the
// props.json content, and the expected name, format and capabilities text. The name drops the
// TARGET_ prefix and comes from the enclosing TARGET_ folder when the path goes deeper; a plain
// folder keeps its own name. The format is 1 with bsp.mk and 0 without it.
void tst_Instances::bspFromDirectory_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("makefile");
    QTest::addColumn<QByteArray>("props");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("capabilities");

    const QByteArray caps = R"({"opt":{"props":{"capabilities":["bsp_gen4","led"]}}})";
    QTest::newRow("TARGET_ folder with bsp.mk")
        << "TARGET_KIT_A" << true << caps << "KIT_A" << 1 << "Provided capabilities: bsp_gen4,led";
    QTest::newRow("inside a TARGET_ folder")
        << "TARGET_KIT_B/COMPONENT_X" << false << caps << "KIT_B" << 0 << "Provided capabilities: bsp_gen4,led";
    QTest::newRow("plain folder, no capabilities")
        << "boards/kit" << true << QByteArray("{}") << "kit" << 1 << "Provided capabilities: ";
    // A capabilities value that is not an array still gives a BSP, with an empty provider and an
    // empty list in the text.
    QTest::newRow("capabilities of the wrong type: an empty provider")
        << "boards/odd" << true << QByteArray(R"({"opt":{"props":{"capabilities":5}}})") << "odd" << 1
        << "Provided capabilities: ";
}

void tst_Instances::bspFromDirectory()
{
    QFETCH(QString, path);
    QFETCH(bool, makefile);
    QFETCH(QByteArray, props);
    QFETCH(QString, name);
    QFETCH(int, format);
    QFETCH(QString, capabilities);

    // props.json is written in every row, because fromDirectory returns null without it, as
    // missingPropsMakesNoBsp shows.
    write(path + QStringLiteral("/props.json"), props);
    if (makefile)
        write(path + QStringLiteral("/bsp.mk"), "DEVICE=x\n");
    QueryAPIErrorList errors;
    const std::shared_ptr<BspInstance> bsp = BspInstance::fromDirectory(&errors, QDir(m_dir->filePath(path)));
    QVERIFY(bsp);
    QCOMPARE(bsp->name(), name);
    QCOMPARE(bsp->format(), format);
    QCOMPARE(bsp->capabilitiesText(), capabilities);
    QVERIFY(bsp->bspJson());
    QVERIFY(bsp->provided());
    // The instance keeps the pointer to the caller's error list, so later errors land in that same
    // list.
    QCOMPARE(bsp->errors(), &errors);
    // The parsed document records the props.json of the given directory, also in the nested
    // COMPONENT_X row whose name comes from its parent.
    QCOMPARE(bsp->bspJson()->path(), QDir(m_dir->filePath(path)).filePath(QStringLiteral("props.json")));
}

void tst_Instances::missingPropsMakesNoBsp()
{
    // An asset load succeeds with bsp.mk alone and no props.json, but fromDirectory needs
    // props.json and reports that it is missing as a file that could not be opened.
    const QDir kit(folder(QStringLiteral("TARGET_KIT")));
    write(QStringLiteral("TARGET_KIT/bsp.mk"), "x\n");
    QueryAPIErrorList errors;
    AssetInstance asset;
    QVERIFY(asset.load(&errors, kit));
    QVERIFY(errors.isEmpty());

    QVERIFY(!BspInstance::fromDirectory(&errors, kit));
    QCOMPARE(typedErrorTexts(errors),
             QStringList {QStringLiteral("ERROR:File %1 could not be opened.").arg(kit.filePath("props.json"))});

    // A props.json that is no regular file cannot be opened either.
    errors.clear();
    // A FIFO makes props.json exist without being a regular file, and the reported wording then
    // differs from the missing-file case; mkfifo comes from POSIX through sys/stat.h, so this case
    // needs a POSIX system.
    const QString fifo = kit.filePath(QStringLiteral("props.json"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!BspInstance::fromDirectory(&errors, kit));
    QCOMPARE(typedErrorTexts(errors),
             QStringList {QStringLiteral("ERROR:cannot open middleware property file '%1'").arg(fifo)});
}

// Each row gives the folder where bsp.mk is written, the file whose folder starts the search, and
// the expected result, all relative to the temporary directory or empty for none. The search
// starts in the file's own folder and moves to parent folders until one holds a bsp.mk file.
void tst_Instances::findBspDirectory_data()
{
    QTest::addColumn<QString>("makefile"); // folder of bsp.mk; empty: none
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("found");

    QTest::newRow("two levels up") << "a/b"
                                   << "a/b/c/main.c"
                                   << "a/b";
    QTest::newRow("own folder first") << "a/b/c"
                                      << "a/b/c/main.c"
                                      << "a/b/c";
    // Here a folder named bsp.mk is created (with a child x), and it must not be taken for the
    // makefile.
    QTest::newRow("bsp.mk that is a folder does not count") << "a/b/c/bsp.mk/x"
                                                            << "a/b/c/main.c" << QString();
    // With no bsp.mk anywhere, the expected result is an empty string.
    QTest::newRow("none up to the root") << QString() << "a/b/c/main.c" << QString();
}

void tst_Instances::findBspDirectory()
{
    QFETCH(QString, makefile);
    QFETCH(QString, file);
    QFETCH(QString, found);

    // A makefile entry ending in /x asks for folders only, so bsp.mk becomes a directory instead
    // of a written file.
    if (makefile.endsWith(QLatin1String("/x")))
        folder(makefile);
    else if (!makefile.isEmpty())
        write(makefile + QStringLiteral("/bsp.mk"), "x\n");
    // The file itself is never created; only its folder has to exist.
    folder(QFileInfo(file).path());
    // The namespace qualification is needed because the slot of the same name would otherwise hide
    // the free function inside this member.
    const QString result = tessaro::nbk::nbkqueryapi::findBspDirectory(m_dir->filePath(file));
    QCOMPARE(result, found.isEmpty() ? QString() : m_dir->filePath(found));
}

// The BSP always provides bsp_gen4 and led, and bsp.mk decides the format. Without it (format 0),
// bsp_gen3 is accepted though it is not provided, the list [bsp_gen4, bsp_gen5] is refused, and
// led passes. With format 1, led passes and radio, which is not provided, fails.
void tst_Instances::supportsItem_data()
{
    QTest::addColumn<bool>("makefile"); // format 1 with it, 0 without
    QTest::addColumn<QString>("required"); // the item's required capabilities
    QTest::addColumn<bool>("supported");

    QTest::newRow("format 0, bsp_gen3") << false << "bsp_gen3" << true;
    QTest::newRow("format 0, bsp_gen4 and bsp_gen5") << false << "[bsp_gen4, bsp_gen5]" << false;
    QTest::newRow("format 0, no generation") << false << "led" << true;
    QTest::newRow("format 1, met") << true << "led" << true;
    QTest::newRow("format 1, not met") << true << "radio" << false;
}

void tst_Instances::supportsItem()
{
    QFETCH(bool, makefile);
    QFETCH(QString, required);
    QFETCH(bool, supported);

    write(QStringLiteral("TARGET_KIT/props.json"), R"({"opt":{"props":{"capabilities":["bsp_gen4","led"]}}})");
    if (makefile)
        write(QStringLiteral("TARGET_KIT/bsp.mk"), "x\n");
    QueryAPIErrorList errors;
    const auto bsp = BspInstance::fromDirectory(&errors, QDir(m_dir->filePath(QStringLiteral("TARGET_KIT"))));
    QVERIFY(bsp);
    // The req field gives the group's item its required capabilities text, taken from the row.
    const auto group = buildGroup({{"kind", "lib"}, {"req", required}});
    QVERIFY(group && !group->itemStorage().isEmpty());
    // Both extra arguments are empty, so only the BSP's own capabilities take part.
    QCOMPARE(bsp->supportsItem(group->itemStorage().first(), QStringList(), QVector<CapabilityDef>()), supported);
    // A null item is never supported, whichever format the row produced.
    QVERIFY(!bsp->supportsItem(nullptr, QStringList(), QVector<CapabilityDef>()));
}

void tst_Instances::cloneWithNameSharesTheDocument()
{
    write(QStringLiteral("TARGET_KIT/props.json"),
          R"({"core":{"version":"1.4.0"},"opt":{"props":{"capabilities":["bsp_gen4"]}}})");
    write(QStringLiteral("TARGET_KIT/bsp.mk"), "x\n");
    QueryAPIErrorList errors;
    const auto bsp = BspInstance::fromDirectory(&errors, QDir(m_dir->filePath(QStringLiteral("TARGET_KIT"))));
    QVERIFY(bsp);
    // The clone gets the new name but keeps the directory, version, properties, provider, document
    // and error list of the original, which still has the name KIT afterwards.
    const auto clone = bsp->cloneWithName(QStringLiteral("KIT_NEW"));
    QCOMPARE(clone->name(), QStringLiteral("KIT_NEW"));
    QCOMPARE(clone->directoryPath(), bsp->directoryPath());
    QCOMPARE(clone->version(), Version(QStringLiteral("1.4.0")));
    QCOMPARE(clone->properties(), bsp->properties());
    QCOMPARE(clone->format(), 1);
    QCOMPARE(clone->provided(), bsp->provided());
    // This compares pointers, so both instances hold the same BspJson object rather than equal
    // copies.
    QCOMPARE(clone->bspJson(), bsp->bspJson());
    QCOMPARE(clone->errors(), &errors);
    QCOMPARE(bsp->name(), QStringLiteral("KIT"));

    // An asset instance copies only the instance part.
    BspInstance other(&errors);
    // Copying through an AssetInstance keeps the directory but drops the document, and format then
    // reads 2, not the 0 or 1 that fromDirectory gives.
    AssetInstance asset;
    asset.copyFrom(*bsp);
    other.copyFrom(asset);
    QCOMPARE(other.directoryPath(), bsp->directoryPath());
    QVERIFY(!other.bspJson());
    QCOMPARE(other.format(), 2);
}

void tst_Instances::keptFuzzInputs()
{
    // The props.json fuzz target's seeds and the inputs it found, replayed
    // through every reader.
    QDirIterator inputs(QStringLiteral(SENTREL_TEST_DATA_DIR "/propsjson"), QDir::Files);
    // Each input gets its own numbered folder, so one input's props.json never takes the place of
    // another's.
    int count = 0;
    while (inputs.hasNext()) {
        QFile input(inputs.next());
        QVERIFY(input.open(QIODevice::ReadOnly));
        const QString folderName = QStringLiteral("input%1").arg(++count);
        write(folderName + QStringLiteral("/props.json"), input.readAll());
        const QDir dir(m_dir->filePath(folderName));
        QueryAPIErrorList errors;
        AssetInstance asset;
        // The asset load result is not checked; the reads only have to finish and leave the BSP in
        // the state checked below.
        asset.load(&errors, dir);
        const auto bsp = BspInstance::fromDirectory(&errors, dir);
        if (bsp) {
            QStringList list;
            // Either the capabilities read succeeds or some error has been recorded, so a silent
            // failure fails the case.
            QVERIFY(bsp->bspJson()->capabilities(list) || !errors.isEmpty());
            // Every document that fromDirectory accepts must also save back without failing.
            QVERIFY(bsp->bspJson()->save());
        }
    }
    // Without this check, an empty or wrong data folder would pass with no input replayed.
    QVERIFY(count > 0);
}

// QTEST_GUILESS_MAIN builds a main around a QCoreApplication, and the moc include supplies the
// meta-object code for the slots, since the class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_Instances)
#include "tst_instances.moc"
