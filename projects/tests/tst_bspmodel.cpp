// The BSP model end to end (template, creation, loading, configurators,
// answers, device change through the fake "dravik-cli"), its failure tables,
// template files with drift, and the finishing of a BSP cloned with git.

#include "bspfixture.h"

#include "assets/assetrequest.h"
#include "environment/packs_and_tools/tool.h"
#include "environment/packs_and_tools/tooldb.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/gitfixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

using namespace bsptest;

namespace {

// Upper bound for waiting on runnerFinished and on isRunning turning false. It is kept long so
// that a slow machine does not fail a wait; the hanging tool is ended by a shorter limit set on
// the model instead.
constexpr int kWaitMs = 60000;

// Every variable the fake tool reads. cleanup unsets each one after every test function and data
// row, so a value such as FAKE_BSPTOOL_EXIT=1 cannot leak into the next row. init sets the log
// variable again each time.
const char* const kToolVariables[]
    = {"FAKE_BSPTOOL_LOG",    "FAKE_BSPTOOL_EXIT",  "FAKE_BSPTOOL_SLEEP_MS", "FAKE_BSPTOOL_HANG",
       "FAKE_BSPTOOL_OUTPUT", "FAKE_BSPTOOL_CRASH", "FAKE_BSPTOOL_WRITE"};

// Parses a JSON file into nested maps for comparison. A missing or malformed file gives an empty
// object, so the later value lookups fail their comparison instead of crashing.
QVariantMap propsOf(const QString& path)
{
    return QJsonDocument::fromJson(readFileBytes(path)).object().toVariantMap();
}

// Errors from reading the reference file go to a local list, not to m_errors, because the tests
// compare m_errors exactly.
QString commitIn(const QString& file)
{
    QueryAPIErrorList errors;
    const auto request = AssetRequest::readReferenceFile(file, false, &errors);
    // A failed read returns a text no commit can equal, so the comparison fails and shows the
    // value.
    return request ? request->commit() : QStringLiteral("<unreadable>");
}

// Gives the file's inode number, or 0 when stat fails. applyTemplateFiles compares it before and
// after, to prove that a file left with the same content was not rewritten as a new file.
ino_t inodeOf(const QString& path)
{
    struct stat info
    { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

} // namespace

// Each test function gets a fresh temporary root from init. That root holds a written template, an
// empty "bsps" parent folder and the fake tool's log. The installation built once in initTestCase
// is shared by all of them.
class tst_BspModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endToEnd();
    void createFailures_data();
    void createFailures();
    void deviceChangeOutcomes_data();
    void deviceChangeOutcomes();
    void deviceChangeWithoutTheTool();
    void applyTemplateFiles_data();
    void applyTemplateFiles();
    void failedReplacementKeepsTheOldFile();
    void dotDotAfterALinkStaysInside();
    void backupLinkLeadingOut();
    void configuratorChecks();
    void questionsAndAnswersRefusals();
    void finishClonedBsp_data();
    void finishClonedBsp();

private:
    // A BSP "TARGET_KIT" made from the template for MPN1 and loaded, with both configurators enabled.
    QString createBsp(BSPDataModel& model);
    // Loads the BSP again, then its template and device support (loading drops both).
    bool reload(BSPDataModel& model, const QString& bsp,
                const QMap<QString, QHash<QString, QString>>& parameters = deviceParameters());
    // The fake tool appends one line per program, argument and working directory. Tests compare
    // these lines in order, or check that the file is absent to prove the tool never ran.
    QString log() const { return m_root + QStringLiteral("/tool.log"); }

    // Built once per run. Its env supplies the tool database and the pack folder that holds the
    // fake dravik-cli.
    std::unique_ptr<BspInstallation> m_installation;
    // Replaced in every init. Each data row therefore starts in its own empty folder, and the
    // previous QTemporaryDir removes its folder when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Resolved with canonicalPath, so expected paths built from it contain no linked components.
    // They are compared as text with paths the model reports.
    QString m_root;
    QString m_template;
    // Shared by every model a test creates. Its typed texts are compared whole and in order, so
    // any extra message fails the test.
    QueryAPIErrorList m_errors;
};

void tst_BspModel::initTestCase()
{
    m_installation = std::make_unique<BspInstallation>();
}

void tst_BspModel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_root = QDir(m_dir->path()).canonicalPath();
    m_template = m_root + QStringLiteral("/template");
    // Written anew for each test function, because some rows change the template, such as
    // rewriting init.lst or removing src/kit.c.
    writeTemplate(m_template);
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/bsps")));
    // The member outlives test functions, so errors from the previous one must not be carried
    // over.
    m_errors.clear();
    qputenv("FAKE_BSPTOOL_LOG", log().toLocal8Bit());
}

void tst_BspModel::cleanup()
{
    for (const char* name : kToolVariables)
        qunsetenv(name);
}

// Uses the same arguments as endToEnd. The folder is the name "KIT" with the "TARGET_" prefix,
// giving bsps/TARGET_KIT. Any failure returns an empty string; callers check for it and print
// m_errors.
QString tst_BspModel::createBsp(BSPDataModel& model)
{
    if (!model.loadTemplate(m_template, deviceParameters())
        || !model.createFromTemplate(QStringLiteral("KIT"), QDir(m_root + QStringLiteral("/bsps")),
                                     QStringLiteral("MPN1"), QStringLiteral("3.1"), QStringLiteral("tmpl-id"),
                                     QStringLiteral("1.0.0")))
        return QString();
    const QString bsp = m_root + QStringLiteral("/bsps/TARGET_KIT");
    // A second load is needed because loading a BSP drops the template and the device support that
    // creation used.
    return reload(model, bsp) ? bsp : QString();
}

// The order matters. The BSP is loaded first, then device support, which also brings the template
// back. Configurator names come next, and the scan runs last because it uses those names and the
// loaded BSP's MPN list.
bool tst_BspModel::reload(BSPDataModel& model, const QString& bsp,
                          const QMap<QString, QHash<QString, QString>>& parameters)
{
    const QString kivra = m_root + QStringLiteral("/kivra");
    // Rewritten on each call so that the second library file named in deviceSupportLibrary always
    // exists.
    writeBytes(kivra + QStringLiteral("/props.json"), "{}");
    if (!model.loadBsp(QDir(bsp), QString(), QString())
        || !model.setDeviceSupport(m_root + QStringLiteral("/devdata"), m_template, kivra, parameters))
        return false;
    // Both configurators are enabled here. The scan decides which of them are offered, depending
    // on which design files exist.
    model.setConfiguratorNames({QStringLiteral("abc-edit"), QStringLiteral("prj-edit")});
    // Fails, for example, when two files share one enabled extension; configuratorChecks covers
    // this.
    return model.scanDesignFiles(model.mpnList());
}

void tst_BspModel::endToEnd()
{
    // Built before any template is loaded. The shared tool database contains dravik, so a device
    // configurator is present; deviceChangeWithoutTheTool shows the opposite case.
    BSPDataModel model(&m_errors, &m_installation->env);
    QVERIFY(model.deviceConfigurator());
    const QString kivra = m_root + QStringLiteral("/kivra");
    writeBytes(kivra + QStringLiteral("/props.json"), "{}");
    // No loadTemplate was called, yet templateJson is set afterwards: setDeviceSupport loads the
    // template it is given.
    QVERIFY(model.setDeviceSupport(m_root + QStringLiteral("/devdata"), m_template, kivra, deviceParameters()));
    QVERIFY(model.templateJson());
    // The two library files joined by a comma, the device support file first and the kivra one
    // second.
    const QString library = m_root + QStringLiteral("/devdata/props.json,") + kivra + QStringLiteral("/props.json");
    QCOMPARE(model.deviceSupportLibrary(), library);

    QVERIFY(model.createFromTemplate(QStringLiteral("KIT"), QDir(m_root + QStringLiteral("/bsps")),
                                     QStringLiteral("MPN1"), QStringLiteral("3.1"), QStringLiteral("tmpl-id"),
                                     QStringLiteral("1.0.0")));
    const QString bsp = m_root + QStringLiteral("/bsps/TARGET_KIT");
    QCOMPARE(model.bspName(), QStringLiteral("KIT"));
    // The template puts the device into the readme twice; with a single MPN both places read MPN1.
    QCOMPARE(readFileBytes(bsp + "/readme.txt"), QByteArray("For MPN1 and MPN1.\n"));
    QCOMPARE(readFileBytes(bsp + "/bsp.mk"), QByteArray("DEVICE:=MPN1\nBSP_COMPONENTS:=\n"));
    QCOMPARE(commitIn(bsp + "/deps/lib-a.nbkx"), QStringLiteral("release-v1.2.0"));
    // The template's "core" section is kept as it was. The opt.props section gains the dependency
    // commit, min_tools "3.1", the template id and version, and chips.mcu from the arguments given
    // to createFromTemplate.
    QVariantMap props = propsOf(bsp + "/props.json");
    QCOMPARE(props.value("core").toMap(), QVariantMap({{"kept", true}}));
    QVariantMap section = props.value("opt").toMap().value("props").toMap();
    QCOMPARE(section.value("dependencies").toMap().values(), QVariantList {"release-v1.2.0"});
    QCOMPARE(section.value("min_tools").toString(), QStringLiteral("3.1"));
    QCOMPARE(section.value("template").toMap(), QVariantMap({{"id", "tmpl-id"}, {"version", "1.0.0"}}));
    QCOMPARE(section.value("chips").toMap().value("mcu").toString(), QStringLiteral("MPN1"));
    QCOMPARE(model.dependencies().size(), 1);

    // Loading drops the template and the device support: the editor sets them again.
    QVERIFY(reload(model, bsp));
    QCOMPARE(model.deviceSupportLibrary(), library);
    const QString config = bsp + QStringLiteral("/config");
    QCOMPARE(model.designDir().absolutePath(), config);
    // Right after loading, no design file of an enabled extension exists yet, so no configurator
    // is listed.
    QVERIFY(model.configurators().isEmpty());
    // The project program is offered only for a file that exists.
    QCOMPARE(model.newConfigurators().keys(), QStringList {"abc-edit"});
    const auto entry = model.newConfigurators().value("abc-edit");
    QCOMPARE(entry->extension, QStringLiteral("abc"));
    QCOMPARE(entry->designFile, config + "/design.abc");
    // A worked example with the single MPN1. ADDITIONAL_DEVICES is empty, MPN_LIST_OPT becomes
    // "--check-mpn-list MPN1", and the _OPT macros prefix their option to the value. FINDFILE is
    // the file the configurator would create, and CFGARGS points in.cfg and out.cfg at the config
    // folder.
    const QMap<QString, QString> macros {{"DEVICE", "MPN1"},
                                         {"ADDITIONAL_DEVICES", ""},
                                         {"MPN_LIST_OPT", "--check-mpn-list MPN1"},
                                         {"DEVICE_SUPPORT_LIB", library},
                                         {"DEVICE_SUPPORT_LIB_OPT", "--library " + library},
                                         {"PROJECT_DIR", config},
                                         {"FINDFILE", config + "/design.abc"},
                                         {"CFGARGS", "--in " + config + "/in.cfg --out " + config + "/out.cfg"}};
    QCOMPARE(entry->macros, macros);

    // The configurator makes its file; the rescan finds both programs for it.
    qputenv("FAKE_BSPTOOL_WRITE", "abc");
    // The spies are made before the launch so that signals sent during the run are caught.
    QSignalSpy finished(&model, &BSPDataModel::runnerFinished);
    QSignalSpy changed(&model, &BSPDataModel::designFilesChanged);
    QVERIFY(model.launchConfigurator(QStringLiteral("abc-edit")));
    // A second launch while the first is still running is refused. It adds the "Please wait" error
    // checked below.
    QVERIFY(!model.launchConfigurator(QStringLiteral("abc-edit")));
    QVERIFY(finished.wait(kWaitMs));
    // The first argument of runnerFinished carries the run's success.
    QCOMPARE(finished.first().first().toBool(), true);
    QCOMPARE(changed.size(), 1);
    // QTRY is used because the model can still report running for a moment after the finished
    // signal.
    QTRY_VERIFY_WITH_TIMEOUT(!model.isRunning(), kWaitMs);
    // Once design.abc exists, both enabled programs are listed for it and nothing is left to offer
    // as new.
    QCOMPARE(model.configurators().keys(), QStringList({"abc-edit", "prj-edit"}));
    QVERIFY(model.newConfigurators().isEmpty());
    // The launch passes --open with the design file, --project with the config folder and the MPN
    // list option. It runs in the test's own current folder, not in the BSP.
    QCOMPARE(logLines(log()),
             QStringList({"program abc-edit", "arg --open", "arg " + config + "/design.abc", "arg --project",
                          "arg " + config, "arg --check-mpn-list", "arg MPN1", "cwd " + QDir::currentPath()}));
    QCOMPARE(typedErrorTexts(m_errors), QStringList {"ERROR:Please wait while the current operation completes."});
    m_errors.clear();
    qunsetenv("FAKE_BSPTOOL_WRITE");

    // Answers add and remove option files; a file edited since is backed up.
    QVector<BspQuestion> questions;
    QVERIFY(model.questions(model.mpnList(), questions));
    QCOMPARE(questions.size(), 2);
    // Answers go in question order. RADIO_A is appended to BSP_COMPONENTS after a space, and
    // CLK_FAST becomes BSP_DEFINES. Each answer copies its option file, radio.c and clock.h.
    QVERIFY(model.setAnswers(questions, {QStringLiteral("RADIO_A"), QStringLiteral("CLK_FAST")}));
    QCOMPARE(readFileBytes(bsp + "/bsp.mk"),
             QByteArray("DEVICE:=MPN1\nBSP_COMPONENTS:= RADIO_A\nBSP_DEFINES:=CLK_FAST\n"));
    QCOMPARE(readFileBytes(bsp + "/radio.c"), QByteArray("int radio_a;\n"));
    QCOMPARE(readFileBytes(bsp + "/clock.h"), QByteArray("#define FAST 1\n"));
    // The user's edit makes radio.c differ from the template's RADIO_A version. The next answer
    // must therefore back it up before replacing it.
    writeBytes(bsp + "/radio.c", "int radio_a; /* mine */\n");
    // The empty second answer clears BSP_DEFINES and deletes clock.h. The changed first answer
    // swaps radio.c for the RADIO_B version and keeps the edited copy as radio.c.bak, with the
    // warning below.
    QVERIFY(model.setAnswers(questions, {QStringLiteral("RADIO_B"), QString()}));
    QCOMPARE(readFileBytes(bsp + "/bsp.mk"), QByteArray("DEVICE:=MPN1\nBSP_COMPONENTS:= RADIO_B\nBSP_DEFINES:=\n"));
    QCOMPARE(readFileBytes(bsp + "/radio.c"), QByteArray("int radio_b;\n"));
    QCOMPARE(readFileBytes(bsp + "/radio.c.bak"), QByteArray("int radio_a; /* mine */\n"));
    QVERIFY(!QFileInfo::exists(bsp + "/clock.h"));
    QCOMPARE(typedErrorTexts(m_errors),
             QStringList {QStringLiteral("WARNING:Due to a manual edit or a template update since the BSP was "
                                         "created, '%1' does not match the version found in the template. A backup "
                                         "was placed in %1.bak.")
                              .arg(bsp + "/radio.c")});
    m_errors.clear();

    // The device change: variables, the tool on the design file, template files, capabilities.
    QFile::remove(log());
    // The device becomes MPN2 and DEVICE is set in the makefile. The enabled list replaces the
    // configurator names, and the capabilities section ends as cap_b alone.
    QVERIFY(model.changeDevice(QStringLiteral("MPN2"), QString(), {{"DEVICE", {"MPN2"}}}, {"abc-edit"}, {"cap_a"},
                               {"cap_b"}, false));
    // The tool is run on design.nimbar with the device support library, --set-device MPN2 and
    // --force.
    QCOMPARE(
        logLines(log()),
        QStringList({"program dravik-cli", "arg --build", "arg " + config + "/design.nimbar", "arg --library",
                     "arg " + library, "arg --set-device", "arg MPN2", "arg --force", "cwd " + QDir::currentPath()}));
    QCOMPARE(readFileBytes(bsp + "/bsp.mk"), QByteArray("DEVICE:=MPN2\nBSP_COMPONENTS:= RADIO_B\nBSP_DEFINES:=\n"));
    // A file the template keeps for MPN2's family is added; it did not exist for MPN1.
    QCOMPARE(readFileBytes(bsp + "/family.h"), QByteArray("#define FAMILY 2\n"));
    // The earlier answer survives the device change: radio.c stays the RADIO_B version.
    QCOMPARE(readFileBytes(bsp + "/radio.c"), QByteArray("int radio_b;\n"));
    section = propsOf(bsp + "/props.json").value("opt").toMap().value("props").toMap();
    QCOMPARE(section.value("capabilities").toStringList(), QStringList {"cap_b"});
    QCOMPARE(model.configuratorNames(), QStringList {"abc-edit"});
    QVERIFY2(m_errors.isEmpty(), qPrintable(typedErrorTexts(m_errors).join('\n')));
}

void tst_BspModel::createFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mpn");
    QTest::addColumn<QString>("change"); // of the template: "", "unloaded", "no init", "missing source", "existing"
    QTest::addColumn<QStringList>("messages"); // %1 the parent folder
    QTest::addColumn<bool>("folderStays");

    // Added to every row that fails after the TARGET_KIT folder was made, because that folder is
    // left behind.
    const QString left = QStringLiteral("INFO:The incomplete BSP folder %1/TARGET_KIT was left on disk.");
    // The prefix is checked first. The error names the given name, and no folder is made.
    QTest::newRow("name with the prefix") << "TARGET_KIT"
                                          << "MPN1"
                                          << ""
                                          << QStringList {"ERROR:BSP name TARGET_KIT "
                                                          "begins with TARGET_."}
                                          << false;
    // Without a loaded template, creation stops before any folder is made.
    QTest::newRow("no template") << "KIT"
                                 << "MPN1"
                                 << "unloaded" << QStringList {"ERROR:No BSP template is loaded."} << false;
    // An existing folder is refused and left as it is. It stays because the row itself made it.
    QTest::newRow("folder exists") << "KIT"
                                   << "MPN1"
                                   << "existing" << QStringList {"ERROR:Cannot create KIT in %1."} << true;
    // MPN9 has no parameter set, so the "family" lookup fails after the folder was made.
    QTest::newRow("device without parameters")
        << "KIT"
        << "MPN9"
        << "" << QStringList {"ERROR:Device did not contain parameter family", left} << true;
    // With init.lst reduced to a comment, MPN1 has no initial files to copy.
    QTest::newRow("leaf without initial files")
        << "KIT"
        << "MPN1"
        << "no init" << QStringList {"ERROR:MPN1 has no files in the template asset to use to create the BSP.", left}
        << true;
    // Every other copy is made; the creation then fails instead of reporting success.
    QTest::newRow("initial copy fails")
        << "KIT"
        << "MPN1"
        << "missing source"
        << QStringList {"ERROR:Cannot copy the template file %2/src/kit.c to %1/TARGET_KIT/kit.c: cannot open "
                        "%2/src/kit.c",
                        left}
        << true;
}

// Each row changes the template or the parent folder before loading. The messages then have %1
// replaced by the parent folder and %2 by the template folder.
void tst_BspModel::createFailures()
{
    QFETCH(QString, name);
    QFETCH(QString, mpn);
    QFETCH(QString, change);
    QFETCH(QStringList, messages);
    QFETCH(bool, folderStays);

    const QString parent = m_root + QStringLiteral("/bsps");
    if (change == QLatin1String("no init"))
        writeBytes(m_template + "/init.lst", "# nothing\n");
    if (change == QLatin1String("missing source"))
        QVERIFY(QFile::remove(m_template + "/src/kit.c"));
    if (change == QLatin1String("existing"))
        QVERIFY(QDir().mkpath(parent + "/TARGET_KIT"));
    BSPDataModel model(&m_errors, &m_installation->env);
    // The "unloaded" row skips loading, so creation finds no template.
    if (change != QLatin1String("unloaded"))
        QVERIFY(model.loadTemplate(m_template, deviceParameters()));
    QVERIFY(!model.createFromTemplate(name, QDir(parent), mpn, "3.1", "tmpl-id", "1.0.0"));
    QStringList expected;
    for (const QString& message : qAsConst(messages))
        expected << QString(message).replace("%1", parent).replace("%2", m_template);
    QCOMPARE(typedErrorTexts(m_errors), expected);
    QCOMPARE(QFileInfo(parent + "/TARGET_KIT").isDir(), folderStays);
    // After any failure the model keeps no BSP name and no template, even when the template was
    // loaded before.
    QVERIFY(model.bspName().isEmpty());
    QVERIFY(!model.templateJson());
    // Here the readme was already copied when kit.c failed. No temporary props file may remain
    // next to it.
    if (change == QLatin1String("missing source")) {
        QCOMPARE(readFileBytes(parent + "/TARGET_KIT/readme.txt"), QByteArray("For MPN1 and MPN1.\n"));
        QVERIFY(!QFileInfo::exists(parent + "/TARGET_KIT/props.json.tmp"));
    }
}

void tst_BspModel::deviceChangeOutcomes_data()
{
    // Besides NAME=value entries, the test reads three markers itself: "no-start" removes the
    // tool's execute permission, "device=" picks the device passed to changeDevice, and "no
    // configurator" empties the enabled list.
    QTest::addColumn<QStringList>("variables"); // of the fake tool, NAME=value
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("messages");

    const QString failed = QStringLiteral("ERROR:Changing devices failed.");
    // Among the exit codes in these rows, only 1 fails the change. Code 2 succeeds with a warning,
    // and codes 0 and 7 succeed quietly.
    QTest::newRow("exit 0") << QStringList() << true << QStringList();
    QTest::newRow("exit 1") << QStringList {"FAKE_BSPTOOL_EXIT=1"} << false << QStringList {failed};
    QTest::newRow("exit 2") << QStringList {"FAKE_BSPTOOL_EXIT=2"} << true
                            << QStringList {"WARNING:Run dravik and fix all of the discrepancies between the old and "
                                            "new MCUs."};
    QTest::newRow("exit 7") << QStringList {"FAKE_BSPTOOL_EXIT=7"} << true << QStringList();
    // Ended by SIGSEGV: the signal's number is no exit code of 11.
    QTest::newRow("crash") << QStringList {"FAKE_BSPTOOL_CRASH=1"} << false << QStringList {failed};
    // The tool cannot be started because its execute permission was removed.
    QTest::newRow("no start") << QStringList {"no-start"} << false << QStringList {failed};
    // The tool never ends by itself, so only the shorter time limit set in the test function stops
    // it.
    QTest::newRow("hang") << QStringList {"FAKE_BSPTOOL_HANG=1"} << false << QStringList {failed};
    // The contents of the output, whether garbage, 1 MiB long or split inside a character, do not
    // change the outcome.
    QTest::newRow("garbage output") << QStringList {"FAKE_BSPTOOL_OUTPUT=garbage"} << true << QStringList();
    QTest::newRow("long output") << QStringList {"FAKE_BSPTOOL_OUTPUT=long"} << true << QStringList();
    QTest::newRow("character split between writes")
        << QStringList {"FAKE_BSPTOOL_OUTPUT=split"} << true << QStringList();
    QTest::newRow("slow, then a written design file")
        << QStringList {"FAKE_BSPTOOL_SLEEP_MS=300", "FAKE_BSPTOOL_WRITE=<design device=\"MPN2\"/>"} << true
        << QStringList();
    // The tool writes part of the design file and then fails; the file must be restored to what it
    // was before.
    QTest::newRow("half a design file, then exit 1")
        << QStringList {"FAKE_BSPTOOL_WRITE=half:<design device=\"MPN2\"/>"} << false << QStringList {failed};
    // These names are refused on their own. The test gives each one parameters, so the refusal
    // comes from the name itself.
    QTest::newRow("device name that is an option")
        << QStringList {"device=-x"} << false << QStringList {"ERROR:Invalid device name '-x'."};
    QTest::newRow("device name with a comma")
        << QStringList {"device=A,B"} << false << QStringList {"ERROR:Invalid device name 'A,B'."};
    // The design file decides, not whether a configurator is enabled.
    QTest::newRow("no configurator enabled")
        << QStringList {"no configurator", "FAKE_BSPTOOL_WRITE=<design device=\"MPN2\"/>"} << true << QStringList();
    QTest::newRow("no configurator enabled, exit 1")
        << QStringList {"no configurator", "FAKE_BSPTOOL_EXIT=1"} << false << QStringList {failed};
    // As a value of DEVICE, refused before the makefile is touched.
    const QString unwritable = QStringLiteral("ERROR:The value \"%1\" of DEVICE cannot be written into the BSP "
                                              "makefile: a value holds no white space or line break, no '#' or '$', "
                                              "and does not end with '\\'.");
    QTest::newRow("device name with a blank")
        << QStringList {"device=A B"} << false << QStringList {unwritable.arg("A B")};
    QTest::newRow("device variable with a line break")
        << QStringList {"device=A\nall:"} << false << QStringList {unwritable.arg("A\\nall:")};
}

// Each row creates a fresh BSP, applies its variables and changes the device. It then checks the
// result and, when the change failed, that the makefile and design file are restored byte for
// byte.
void tst_BspModel::deviceChangeOutcomes()
{
    QFETCH(QStringList, variables);
    QFETCH(bool, changed);
    QFETCH(QStringList, messages);

    BSPDataModel model(&m_errors, &m_installation->env);
    // Only the hanging tool meets the limit; the others keep the default, so
    // that a slow machine cannot end them.
    if (variables.contains(QLatin1String("FAKE_BSPTOOL_HANG=1")))
        model.setDeviceChangeTimeLimit(2000);
    const QString bsp = createBsp(model);
    QVERIFY2(!bsp.isEmpty(), qPrintable(typedErrorTexts(m_errors).join('\n')));
    const QString makefile = bsp + QStringLiteral("/bsp.mk");
    const QString design = bsp + QStringLiteral("/config/design.nimbar");
    // The CRLF breaks and the missing final break test line handling. On success only the DEVICE
    // value changes and the last line gains a CRLF. On failure the original bytes return, final
    // break still missing.
    writeBytes(makefile, "DEVICE:=MPN1\r\nBSP_COMPONENTS:=\r\nX:=1"); // no final break: kept as it was
    const QByteArray makefileBefore = readFileBytes(makefile);
    const QByteArray designBefore = readFileBytes(design);

    QString device = QStringLiteral("MPN2");
    QStringList enabled {QStringLiteral("abc-edit")};
    // The fake tool's path in the pack. The "no-start" marker removes its execute permission.
    const QString exe = m_installation->installation.packDir("techpack-a") + "/tools/dravik/bin/dravik-cli.exe";
    for (const QString& variable : qAsConst(variables)) {
        if (variable == QLatin1String("no-start"))
            QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner));
        else if (variable.startsWith(QLatin1String("device=")))
            device = variable.mid(7);
        else if (variable == QLatin1String("no configurator"))
            enabled.clear();
        else
            qputenv(variable.section('=', 0, 0).toLocal8Bit(), variable.section('=', 1).toUtf8());
    }
    auto parameters = deviceParameters();
    // Whatever device the row chose gets a family, so a refusal comes from the name or the tool
    // and not from missing parameters.
    parameters.insert(device, {{QStringLiteral("family"), QStringLiteral("F2")}});
    QVERIFY(reload(model, bsp, parameters));
    QSignalSpy output(&model, &BSPDataModel::standardOutReady);
    QSignalSpy errorOutput(&model, &BSPDataModel::standardErrorReady);
    // The two empty lists leave the capabilities alone in these rows.
    const bool result = model.changeDevice(device, QString(), {{"DEVICE", {device}}}, enabled, {}, {}, false);
    // Permissions are restored before any comparison, so that a failing check cannot leave the
    // tool unusable for later rows.
    QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(result, changed);
    QCOMPARE(typedErrorTexts(m_errors), messages);
    // Returns only after the tool has ended or was stopped, the hanging case included.
    QVERIFY(!model.isRunning());
    if (changed) {
        QCOMPARE(readFileBytes(makefile), QByteArray("DEVICE:=MPN2\r\nBSP_COMPONENTS:=\r\nX:=1\r\n"));
        QCOMPARE(readFileBytes(bsp + "/family.h"), QByteArray("#define FAMILY 2\n"));
    } else {
        // Put back byte for byte, the design file too.
        QCOMPARE(readFileBytes(makefile), makefileBefore);
        QCOMPARE(readFileBytes(design), designBefore);
        QVERIFY(!QFileInfo::exists(bsp + "/family.h"));
        // The model's parsed lines are back to the old content, without the CR characters.
        QCOMPARE(model.makefileLines(), QStringList({"DEVICE:=MPN1", "BSP_COMPONENTS:=", "X:=1"}));
    }
    if (variables.contains("FAKE_BSPTOOL_WRITE=<design device=\"MPN2\"/>"))
        QCOMPARE(readFileBytes(design), QByteArray("<design device=\"MPN2\"/>"));
    if (variables.contains("FAKE_BSPTOOL_OUTPUT=long")) {
        // standardOutReady may deliver the output in many pieces, so they are joined before
        // measuring. The total must be exactly 1024 * 1024 characters, with nothing dropped.
        QString all;
        for (const auto& chunk : qAsConst(output))
            all += chunk.first().toString();
        QCOMPARE(all.size(), 1024 * 1024);
        QVERIFY(!errorOutput.isEmpty());
    }
    if (variables.contains("FAKE_BSPTOOL_OUTPUT=split")) {
        QString all;
        for (const auto& chunk : qAsConst(output))
            all += chunk.first().toString();
        // The two UTF-8 bytes of one character, written in separate parts, must come out as that
        // one decoded character and a line break, not as two broken ones.
        QCOMPARE(all, QString::fromUtf8("\xc3\xa9\n"));
    }
    if (variables.contains("FAKE_BSPTOOL_SLEEP_MS=300"))
        QVERIFY(output.size() >= 3);
}

void tst_BspModel::deviceChangeWithoutTheTool()
{
    // The configurators without the device configuration tool.
    auto tools = std::make_shared<ToolDb>();
    // Copies every tool except dravik into a new database, so the configurators remain available
    // without the device configuration tool.
    for (const auto& tool : m_installation->env.toolDb()->tools()) {
        if (tool->id() != QLatin1String("dravik"))
            tools->addTool(tool);
    }
    FixtureEnvironment env;
    env.setToolDb(tools);
    env.setManifestDb(m_installation->db);
    BSPDataModel model(&m_errors, &env);
    // A missing device configuration tool is not an error when the model is built: it simply has
    // no device configurator.
    QVERIFY(!model.deviceConfigurator());
    QVERIFY(m_errors.isEmpty());

    // A second model with the full environment creates the BSP, because creation is not what this
    // test is about.
    BSPDataModel maker(&m_errors, &m_installation->env);
    const QString bsp = createBsp(maker);
    QVERIFY(!bsp.isEmpty());
    const QByteArray before = readFileBytes(bsp + "/bsp.mk");
    QVERIFY(model.loadBsp(QDir(bsp), QString(), QString()));
    QVERIFY(model.loadTemplate(m_template, deviceParameters()));
    model.setConfiguratorNames({QStringLiteral("abc-edit")});
    // Without a design file the tool is not needed.
    QFile::rename(bsp + "/config/design.nimbar", bsp + "/config/design.off");
    // With design.nimbar renamed away there is nothing for the tool to run on, so the device
    // change succeeds without it.
    QVERIFY(model.runDeviceChange(QStringLiteral("MPN2"), QString()));
    QFile::rename(bsp + "/config/design.off", bsp + "/config/design.nimbar");
    // Once the design file is back, the change needs the missing tool. It fails before touching
    // the makefile, and the absent log shows no program was started.
    QVERIFY(
        !model.changeDevice(QStringLiteral("MPN2"), QString(), {{"DEVICE", {"MPN2"}}}, {"abc-edit"}, {}, {}, false));
    QCOMPARE(typedErrorTexts(m_errors),
             QStringList {"ERROR:The device configuration program dravik-cli is not in the tool database."});
    QCOMPARE(readFileBytes(bsp + "/bsp.mk"), before);
    QVERIFY(!QFileInfo::exists(log()));

    // The constructor needs a tool database.
    FixtureEnvironment empty;
    // Building the model with an environment that has no tool database throws.
    QVERIFY_EXCEPTION_THROWN(BSPDataModel(&m_errors, &empty), std::runtime_error);
}

void tst_BspModel::applyTemplateFiles_data()
{
    // A null QByteArray differs from an empty one here: null means no file at all. "<folder>"
    // places a folder instead of a file.
    QTest::addColumn<QByteArray>("bspFile"); // null: none
    QTest::addColumn<QByteArray>("oldSource"); // null: not in the template; "-": not in the old set
    QTest::addColumn<QByteArray>("newSource"); // null: not in the template; "-": not in the new set
    QTest::addColumn<bool>("held");
    QTest::addColumn<QByteArray>("after"); // null: gone
    QTest::addColumn<QByteArray>("backup"); // null: none
    QTest::addColumn<QString>("message"); // %1 the BSP file, %2 the template folder

    const QString drift = QStringLiteral("WARNING:Due to a manual edit or a template update since the BSP was "
                                         "created, '%1' does not match the version found in the template. A backup "
                                         "was placed in %1.bak.");
    const QByteArray none;
    // The BSP file equals both template versions, so it is left untouched and keeps its inode.
    QTest::newRow("equal to both: kept") << QByteArray("a") << QByteArray("a") << QByteArray("a") << true
                                         << QByteArray("a") << none << QString();
    // The file still matches the old version, so it is replaced without a backup. $$TARGET_MPN$$
    // in the new source becomes MPN1 in the copy.
    QTest::newRow("old version, new differs: replaced")
        << QByteArray("a") << QByteArray("a") << QByteArray("b for $$TARGET_MPN$$") << true << QByteArray("b for MPN1")
        << none << QString();
    QTest::newRow("edited: backed up, replaced") << QByteArray("mine") << QByteArray("a") << QByteArray("b") << true
                                                 << QByteArray("b") << QByteArray("mine") << drift;
    // A file that drops out of the set and still matches its old version is deleted.
    QTest::newRow("only in the old set: deleted")
        << QByteArray("a") << QByteArray("a") << QByteArray("-") << true << none << none << QString();
    // No BSP file and no old entry: the new source is copied in, with the MPN substituted.
    QTest::newRow("only in the new set: copied")
        << none << QByteArray("-") << QByteArray("$$TARGET_MPN$$") << true << QByteArray("MPN1") << none << QString();
    // The old template file cannot show the file is unchanged: backed up first.
    QTest::newRow("old template file unreadable")
        << QByteArray("mine") << none << QByteArray("-") << true << none << QByteArray("mine") << drift;
    // The file stays rather than being lost to a copy that cannot succeed.
    QTest::newRow("new source unreadable") << QByteArray("a") << QByteArray("a") << none << false << QByteArray("a")
                                           << none << "ERROR:Cannot read the template file %2/new.txt.";
    // A folder at the source path fails exactly like an unreadable file, and the BSP file stays.
    QTest::newRow("a folder where the source should be")
        << QByteArray("a") << QByteArray("a") << QByteArray("<folder>") << false << QByteArray("a") << none
        << "ERROR:Cannot read the template file %2/new.txt.";
    // A folder at the BSP path is not replaced, and the error names the reason.
    QTest::newRow("a folder where the BSP file should be")
        << QByteArray("<folder>") << QByteArray("-") << QByteArray("b") << false << QByteArray("<folder>") << none
        << "ERROR:Cannot copy the template file %2/new.txt to %1: The path names a folder, not a file";
}

// Lays out the row's BSP file and the template's old.txt and new.txt under a single relative path.
// It then applies the old and new sets and compares the return value, the message, the resulting
// file, its inode and the backup.
void tst_BspModel::applyTemplateFiles()
{
    QFETCH(QByteArray, bspFile);
    QFETCH(QByteArray, oldSource);
    QFETCH(QByteArray, newSource);
    QFETCH(bool, held);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, backup);
    QFETCH(QString, message);

    BSPDataModel model(&m_errors, &m_installation->env);
    const QString bsp = createBsp(model);
    QVERIFY(!bsp.isEmpty());
    const QString file = bsp + QStringLiteral("/sub/file.txt");
    // "<folder>" makes a folder, null content makes nothing and any other content writes a file.
    const auto place = [](const QString& path, const QByteArray& content) {
        if (content == "<folder>")
            QDir().mkpath(path);
        else if (!content.isNull())
            writeBytes(path, content);
    };
    place(file, bspFile);
    // Each set maps the BSP-relative path to its template-relative source. A "-" row leaves that
    // path out of the set.
    QHash<QString, QString> oldSet;
    QHash<QString, QString> newSet;
    if (oldSource != "-") {
        place(m_template + "/old.txt", oldSource);
        oldSet.insert("sub/file.txt", "old.txt");
    }
    if (newSource != "-") {
        place(m_template + "/new.txt", newSource);
        newSet.insert("sub/file.txt", "new.txt");
    }
    const ino_t inode = inodeOf(file);
    QCOMPARE(model.applyTemplateFiles(oldSet, newSet, QStringLiteral("MPN1")), held);
    QCOMPARE(typedErrorTexts(m_errors),
             message.isEmpty() ? QStringList()
                               : QStringList {QString(message).replace("%1", file).replace("%2", m_template)});
    if (after == "<folder>")
        QVERIFY(QFileInfo(file).isDir());
    else if (after.isNull())
        QVERIFY(!QFileInfo::exists(file));
    else
        QCOMPARE(readFileBytes(file), after);
    // When the content did not change, the same inode proves the file was kept rather than written
    // again.
    if (bspFile == after && !after.isNull())
        QCOMPARE(inodeOf(file), inode);
    QCOMPARE(QFileInfo::exists(file + ".bak"), !backup.isNull());
    if (!backup.isNull())
        QCOMPARE(readFileBytes(file + ".bak"), backup);
}

void tst_BspModel::failedReplacementKeepsTheOldFile()
{
    BSPDataModel model(&m_errors, &m_installation->env);
    const QString bsp = createBsp(model);
    QVERIFY(!bsp.isEmpty());
    // The 8192-byte source is larger than the limit set just below, so writing the replacement
    // cannot finish.
    writeBytes(m_template + "/big.c", QByteArray(8192, 'b'));
    {
        // Active only inside this block. It is lifted again before the assertions read files.
        const FileSizeLimit limit(1024);
        QVERIFY(!model.applyTemplateFiles({{"kit.c", "src/kit.c"}}, {{"kit.c", "big.c"}}, QStringLiteral("MPN1")));
    }
    // The old kit.c is still whole. A failed write must not leave a truncated file in its place.
    QCOMPARE(readFileBytes(bsp + "/kit.c"), QByteArray("int kit;\n"));
    QCOMPARE(m_errors.size(), 1);
    // Only the prefix is compared, because the reason after the colon comes from the system's
    // error text.
    QVERIFY(typedErrorTexts(m_errors).first().startsWith("ERROR:Cannot copy the template file " + m_template
                                                         + "/big.c to " + bsp + "/kit.c: "));
}

void tst_BspModel::dotDotAfterALinkStaysInside()
{
    BSPDataModel model(&m_errors, &m_installation->env);
    const QString bsp = createBsp(model);
    QVERIFY(!bsp.isEmpty());
    // Followed by the system, "lnk/../x" would lead to the folder beside the link's target.
    const QString elsewhere = m_root + QStringLiteral("/elsewhere");
    // The empty "keep" file makes the deep folder exist, so both links below have a real target.
    writeBytes(elsewhere + "/deep/keep", "");
    writeBytes(elsewhere + "/kit.c", "outside");
    QVERIFY(QFile::link(elsewhere + "/deep", m_template + "/lnk"));
    QVERIFY(QFile::link(elsewhere + "/deep", bsp + "/lnk"));
    // "lnk/../" is resolved by text inside the template and inside the BSP. src/kit.c is read from
    // the template, and new.c lands at the BSP's top level, not beside deep.
    QVERIFY(model.copyTemplateFile(QStringLiteral("lnk/../src/kit.c"), QStringLiteral("lnk/../new.c"),
                                   QStringLiteral("MPN1")));
    QCOMPARE(readFileBytes(bsp + "/new.c"), QByteArray("int kit;\n"));
    QVERIFY(!QFileInfo::exists(elsewhere + "/new.c"));
    // The deletion goes the same way: the BSP's own kit.c is removed, and elsewhere/kit.c stays
    // untouched.
    QVERIFY(model.applyTemplateFiles({{"lnk/../kit.c", "lnk/../src/kit.c"}}, {}, QStringLiteral("MPN1")));
    QVERIFY(!QFileInfo::exists(bsp + "/kit.c"));
    QCOMPARE(readFileBytes(elsewhere + "/kit.c"), QByteArray("outside"));
    QVERIFY2(m_errors.isEmpty(), qPrintable(typedErrorTexts(m_errors).join('\n')));
}

void tst_BspModel::backupLinkLeadingOut()
{
    BSPDataModel model(&m_errors, &m_installation->env);
    const QString bsp = createBsp(model);
    QVERIFY(!bsp.isEmpty());
    // An edited file is backed up before it is replaced; its ".bak" is a link leading out.
    const QString outside = m_root + QStringLiteral("/outside.txt");
    writeBytes(outside, "outside");
    writeBytes(bsp + "/kit.c", "int kit; /* mine */\n");
    // The link is relative to the BSP folder: TARGET_KIT/../../outside.txt leads to the root's
    // outside.txt, outside the BSP.
    QVERIFY(QFile::link(QStringLiteral("../../outside.txt"), bsp + "/kit.c.bak"));
    // The edited kit.c differs from its old version and needs a backup. Because the backup path
    // leads out, the backup is refused and the whole replacement fails.
    QVERIFY(!model.applyTemplateFiles({{"kit.c", "src/kit.c"}}, {{"kit.c", "src/f1.h"}}, QStringLiteral("MPN1")));
    QCOMPARE(typedErrorTexts(m_errors),
             QStringList {"ERROR:Cannot back up " + bsp + "/kit.c to " + bsp + "/kit.c.bak: it is not in the BSP"});
    QCOMPARE(readFileBytes(outside), QByteArray("outside"));
    // Without its backup the file stays as it is.
    QCOMPARE(readFileBytes(bsp + "/kit.c"), QByteArray("int kit; /* mine */\n"));
}

void tst_BspModel::configuratorChecks()
{
    BSPDataModel model(&m_errors, &m_installation->env);
    // No BSP is loaded yet, so the launch fails with the first expected error.
    QVERIFY(!model.launchConfigurator(QStringLiteral("abc-edit")));
    const QString bsp = createBsp(model);
    QVERIFY(!bsp.isEmpty());
    QVERIFY(!model.launchConfigurator(QStringLiteral("nothing")));

    // A design file outside the BSP is refused; a missing one says so, quietly.
    QSignalSpy changed(&model, &BSPDataModel::designFilesChanged);
    const QString outside = m_root + QStringLiteral("/design.abc");
    writeBytes(outside, "x");
    QVERIFY(!model.removeDesignFile(outside));
    // Resolved by text, the path climbs from TARGET_KIT back to bsps/design.abc, which is outside
    // the BSP. The error quotes the path exactly as it was given.
    QVERIFY(!model.removeDesignFile(bsp + QStringLiteral("/sub/../../TARGET_KIT/../design.abc")));
    QVERIFY(QFileInfo::exists(outside));
    // The file lies inside the BSP but does not exist. This gives an error and no
    // designFilesChanged signal.
    QVERIFY(!model.removeDesignFile(bsp + QStringLiteral("/config/design.abc")));
    QCOMPARE(changed.size(), 0);

    // Two files for one enabled extension fail the scan, naming the first.
    writeBytes(bsp + QStringLiteral("/a/design.abc"), "1");
    // The extension is matched regardless of case, so these are two files for abc-edit. The scan
    // fails and names the first one.
    writeBytes(bsp + QStringLiteral("/b/design.ABC"), "2");
    QVERIFY(!model.scanDesignFiles(model.mpnList()));
    // A removal inside the BSP emits designFilesChanged once and rescans, after which one file is
    // left.
    QVERIFY(model.removeDesignFile(bsp + QStringLiteral("/b/design.ABC")));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.configurators().keys(), QStringList({"abc-edit", "prj-edit"}));
    // Hidden folders are not scanned; without design.nimbar nothing is offered.
    writeBytes(bsp + QStringLiteral("/.hidden/design.abc"), "3");
    QVERIFY(model.scanDesignFiles(model.mpnList()));
    // Without design.nimbar, no configurator is listed or offered, even though design.abc exists.
    QVERIFY(QFile::remove(bsp + QStringLiteral("/config/design.nimbar")));
    QVERIFY(model.scanDesignFiles(model.mpnList()));
    QVERIFY(model.configurators().isEmpty() && model.newConfigurators().isEmpty());

    QCOMPARE(typedErrorTexts(m_errors),
             QStringList({"ERROR:The BSP must be loaded first.",
                          "ERROR:There is no configurator with the short name 'nothing'",
                          "ERROR:File " + outside + " is not in the BSP.",
                          "ERROR:File " + bsp + "/sub/../../TARGET_KIT/../design.abc is not in the BSP.",
                          "ERROR:File " + bsp + "/config/design.abc did not exist.",
                          "ERROR:The BSP contained multiple files named " + bsp + "/a/design.abc."}));

    // A failed run reports only its end.
    writeBytes(bsp + QStringLiteral("/config/design.nimbar"), "<design/>");
    QVERIFY(model.scanDesignFiles(model.mpnList()));
    // The fake configurator exits with code 3. The run then reports false through runnerFinished
    // and sends neither designFilesChanged nor errorDetected.
    qputenv("FAKE_BSPTOOL_EXIT", "3");
    QSignalSpy finished(&model, &BSPDataModel::runnerFinished);
    QSignalSpy failedScan(&model, &BSPDataModel::errorDetected);
    QVERIFY(model.launchConfigurator(QStringLiteral("prj-edit")));
    QVERIFY(finished.wait(kWaitMs));
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(failedScan.size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!model.isRunning(), kWaitMs);

    // The file a configurator would make is a link leading out: nobody is offered to write it.
    m_errors.clear();
    // Removed so the scan's only abc candidate is the link made next.
    QVERIFY(QFile::remove(bsp + QStringLiteral("/a/design.abc")));
    // From the config folder the link leads to bsps/made-outside.abc, outside the BSP.
    QVERIFY(QFile::link(QStringLiteral("../../made-outside.abc"), bsp + QStringLiteral("/config/design.abc")));
    // The scan fails on the link, and abc-edit is no longer offered a file to create.
    QVERIFY(!model.scanDesignFiles(model.mpnList()));
    QVERIFY(model.newConfigurators().isEmpty());
    QCOMPARE(typedErrorTexts(m_errors),
             QStringList {"ERROR:The design file " + bsp + "/config/design.abc is not in the BSP."});
    QVERIFY(!model.launchConfigurator(QStringLiteral("abc-edit")));
    // The refused launch created nothing where the link points.
    QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/bsps/made-outside.abc")));
}

void tst_BspModel::questionsAndAnswersRefusals()
{
    BSPDataModel model(&m_errors, &m_installation->env);
    QVector<BspQuestion> questions;
    // The refusals come in the order of the expected error list: first no BSP, then no template,
    // then an empty device list, then a device without parameters.
    QVERIFY(!model.questions({"MPN1"}, questions));
    const QString bsp = createBsp(model);
    QVERIFY(!bsp.isEmpty());
    // Loading drops the template that createBsp used, so questions fail again until it is loaded.
    QVERIFY(model.loadBsp(QDir(bsp), QString(), QString()));
    QVERIFY(!model.questions({"MPN1"}, questions));
    QVERIFY(model.loadTemplate(m_template, deviceParameters()));
    QVERIFY(!model.questions({}, questions));
    QVERIFY(!model.questions({"MPN9"}, questions));
    QVERIFY(model.questions({"MPN1"}, questions));
    const QByteArray before = readFileBytes(bsp + "/bsp.mk");
    // Three answers for two questions are refused before anything is written.
    QVERIFY(!model.setAnswers(questions, {"RADIO_A", "", "extra"}));
    QCOMPARE(readFileBytes(bsp + "/bsp.mk"), before);
    // An answer is written into the makefile: one that would add a rule is refused, nothing changes.
    QVERIFY(!model.setAnswers(questions, {"RADIO_A", "CLK\nall:"}));
    QCOMPARE(readFileBytes(bsp + "/bsp.mk"), before);
    QVERIFY(!QFileInfo::exists(bsp + "/radio.c"));
    QCOMPARE(typedErrorTexts(m_errors),
             QStringList({"ERROR:The BSP must be loaded first.", "ERROR:No BSP template is loaded.",
                          "ERROR:The BSP has no device.", "ERROR:Device did not contain parameter family",
                          "ERROR:More answers than questions.",
                          "ERROR:The value \"CLK\\nall:\" of BSP_DEFINES cannot be written into the BSP makefile: a "
                          "value holds no white space or line break, no '#' or '$', and does not end with '\\'."}));
    m_errors.clear();
    // MPN9 fails on its missing parameters before any tool runs or any file changes.
    QVERIFY(!model.changeDevice("MPN9", QString(), {}, {}, {}, {}, false));
    QCOMPARE(typedErrorTexts(m_errors), QStringList {"ERROR:Device did not contain parameter family"});
}

void tst_BspModel::finishClonedBsp_data()
{
    QTest::addColumn<QString>("folder");
    // "deps_dir" writes a deps_dir entry that climbs out of the BSP; "deps link" makes deps a link
    // leading out.
    QTest::addColumn<QString>("variant"); // "", "deps_dir", "deps link"
    QTest::addColumn<bool>("loaded");
    // KIT.mk is renamed after the folder name without its "TARGET_" prefix: TARGET_APP_KIT gives
    // APP_KIT.mk.
    QTest::addColumn<QString>("makefile"); // the renamed makefile
    QTest::addColumn<QString>("error");

    QTest::newRow("under its own name") << "TARGET_KIT"
                                        << "" << true << "KIT.mk" << QString();
    QTest::newRow("under another name") << "TARGET_APP_KIT"
                                        << "" << true << "APP_KIT.mk" << QString();
    // "../x" relative to the BSP would lead into the application folder, so the props file is
    // refused.
    QTest::newRow("deps_dir climbing out") << "TARGET_KIT"
                                           << "deps_dir" << false << "KIT.mk"
                                           << "File %1/props.json did not have a properly-formatted deps_dir section.";
    // A link to a folder outside is not accepted as the BSP's deps folder.
    QTest::newRow("deps a link to outside") << "TARGET_KIT"
                                            << "deps link" << false << "KIT.mk"
                                            << "The BSP did not contain a 'deps' directory.";
}

// Builds a real repository, clones it under the row's folder name and loads it with an id and
// version. Loading it must finish the BSP: the .git folder goes, the makefile is renamed, the
// dependency references are written and the capabilities are kept.
void tst_BspModel::finishClonedBsp()
{
    QFETCH(QString, folder);
    QFETCH(QString, variant);
    QFETCH(bool, loaded);
    QFETCH(QString, makefile);
    QFETCH(QString, error);

    // A repository "TARGET_KIT" as the BSP's manifest names it, cloned with real git.
    const QString work = m_root + QStringLiteral("/work/TARGET_KIT");
    writeBytes(work + "/KIT.mk", "KIT_MK:=1\n");
    writeBytes(work + "/bsp.mk", "DEVICE:=MPN1\n");
    writeBytes(work + "/props.json",
               variant == QLatin1String("deps_dir") ? QByteArray(R"({"opt":{"props":{"deps_dir":"../x"}}})")
                                                    : QByteArray(R"({"opt":{"props":{"capabilities":["cap_a"]}}})"));
    writeBytes(work + "/config/design.nimbar", "<design/>");
    if (variant == QLatin1String("deps link"))
        QVERIFY(QFile::link(QStringLiteral("../../outside"), work + "/deps"));
    else
        writeBytes(work + "/deps/README", "references\n");
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/outside")));
    // The branch is named explicitly so that the result does not depend on the user's git
    // settings.
    GitFixture::git({"init", "-q", "-b", "main"}, work);
    GitFixture::git({"add", "-A"}, work);
    GitFixture::git({"commit", "-q", "-m", "kit"}, work);
    const QString app = m_root + QStringLiteral("/app");
    QVERIFY(QDir().mkpath(app));
    // --no-local makes git copy the objects through its transport rather than hard-linking them
    // from the work repository.
    GitFixture::git({"clone", "-q", "--no-local", work, folder}, app);
    const QString bsp = app + QLatin1Char('/') + folder;
    QVERIFY(QFileInfo::exists(bsp + "/.git/HEAD"));

    BSPDataModel model(&m_errors, &m_installation->env);
    // The id and version passed here become the finished BSP's identity. In the failing rows,
    // loading stops with the single error from the row.
    QCOMPARE(model.loadBsp(QDir(bsp), QStringLiteral("kit-id"), QStringLiteral("release-v1.0.0")), loaded);
    QCOMPARE(typedErrorTexts(m_errors),
             error.isEmpty() ? QStringList() : QStringList {"ERROR:" + QString(error).replace("%1", bsp)});
    // Nothing is written outside the BSP.
    QVERIFY(QDir(m_root + QStringLiteral("/outside")).isEmpty());
    QVERIFY(!QFileInfo::exists(app + QStringLiteral("/x")));
    if (!loaded)
        return;
    // Finishing removes the clone's .git folder.
    QVERIFY(!QFileInfo::exists(bsp + "/.git"));
    QVERIFY(QFileInfo::exists(bsp + QLatin1Char('/') + makefile));
    // KIT.mk remains only when it already has the target name. Under TARGET_APP_KIT it was renamed
    // away.
    QCOMPARE(QFileInfo::exists(bsp + "/KIT.mk"), makefile == QLatin1String("KIT.mk"));
    // The dependency reference is written under deps even though the clone contained only a README
    // there.
    QCOMPARE(commitIn(bsp + "/deps/lib-a.nbkx"), QStringLiteral("release-v1.2.0"));
    QCOMPARE(model.dependencies().size(), 1);
    const QVariantMap section = propsOf(bsp + "/props.json").value("opt").toMap().value("props").toMap();
    QCOMPARE(section.value("dependencies").toMap().values(), QVariantList {"release-v1.2.0"});
    QCOMPARE(section.value("capabilities").toStringList(), QStringList {"cap_a"});
    // The MPN list comes from the makefile's DEVICE line.
    QCOMPARE(model.mpnList(), QStringList {"MPN1"});
}

QTEST_GUILESS_MAIN(tst_BspModel)
#include "tst_bspmodel.moc"
