// Asset requests and their reference files: the line format read and
// written for every location kind, the refusals, the ".nbkx" scan, copies,
// equality and the lookups in a manifest database.

#include "assets/assetrequest.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/nametexts.h"
#include "manifests/manifestdbmaker.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/groupbuilder.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

const QString kUrl = QStringLiteral("https://git.example.invalid/x/sensor-lib.git");

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    return path;
}

QString describe(const AssetRequest& request)
{
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(request.locationKindName(), request.name(), request.path(), request.commit(),
             request.url().toString(QUrl::RemoveFragment));
}

} // namespace

class tst_AssetRequest : public QObject
{
    Q_OBJECT

private slots:
    void readReferenceFile_data();
    void readReferenceFile();
    void fifoIsRefusedAtOnce();
    void roundTrip_data();
    void roundTrip();
    void writerAndDeleterFailures();
    void failedWriteKeepsOldFile();
    void indirectScan();
    void equalityAndCopies();
    void manifestLookups();

private:
    QTemporaryDir m_dir;
};

void tst_AssetRequest::readReferenceFile_data()
{
    // "kind|name|path|commit|url" of the request, or the error with %1 for the file.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("local, blank lines after")
        << QByteArray("U/lib#main#$$LOCAL$$/sensor-lib\n\n   \n") << "local|sensor-lib|sensor-lib|main|U/lib";
    QTest::newRow("spaces around, blanks beside #")
        << QByteArray("  U/lib# main #$$LOCAL$$/x  \r\n") << "local|x|x| main |U/lib";
    QTest::newRow("shared") << QByteArray("U/lib#main#$$ASSET_REPO$$/pre/sensor-lib/main")
                            << "shared|sensor-lib|pre/sensor-lib/main|main|U/lib";
    QTest::newRow("global") << QByteArray("U/lib#release-v1.0.0#$$GLOBAL$$/sensor-lib/release-v1.0.0")
                            << "global|sensor-lib|sensor-lib/release-v1.0.0|release-v1.0.0|U/lib";
    QTest::newRow("nbk url, case kept") << QByteArray("nbk:Sensor_Lib/#develop#$$ASSET_REPO$$/sensor-lib/develop")
                                        << "shared|sensor-lib|sensor-lib/develop|develop|nbk:Sensor_Lib";
    QTest::newRow("trailing slashes") << QByteArray("https://h/x/lib.git///#main#$$LOCAL$$/lib")
                                      << "local|lib|lib|main|https://h/x/lib.git";
    QTest::newRow("bare local macro") << QByteArray("U/lib#main#$$LOCAL$$") << "local|LOCAL|LOCAL|main|U/lib";
    QTest::newRow("shared with one segment")
        << QByteArray("U/lib#main#$$ASSET_REPO$$/sensor-lib") << "shared||sensor-lib|main|U/lib";
    QTest::newRow("absolute") << QByteArray("U/lib#main#$$ABSOLUTE$$//opt/sensor-lib")
                              << "absolute|sensor-lib|//opt/sensor-lib|main|U/lib";
    QTest::newRow("absolute may climb") << QByteArray("U/lib#main#$$ABSOLUTE$$/tmp/../opt/x")
                                        << "absolute|x|/tmp/../opt/x|main|U/lib";
    QTest::newRow("project") << QByteArray("U/lib#main#/libs/sensor-lib")
                             << "project|sensor-lib|/libs/sensor-lib|main|U/lib";
    QTest::newRow("macro later is project") << QByteArray("U/lib#main#x$$LOCAL$$/y") << "project||/y|main|U/lib";
    QTest::newRow("empty commit") << QByteArray("U/lib##$$LOCAL$$/x") << "local|x|x||U/lib";
    QTest::newRow("dot dot that stays") << QByteArray("U/lib#main#$$LOCAL$$/a/../b") << "local|b|a/../b|main|U/lib";

    QTest::newRow("missing") << QByteArray() << "cannot open NBK file '%1' for reading";
    QTest::newRow("only blank lines") << QByteArray("\n  \n\t\n") << "NBK file '%1' is an empty file";
    QTest::newRow("two lines") << QByteArray("U#a#b\nU#c#d\n")
                               << "NBK file '%1' contains more than a single line of information";
    const QString threeParts = QStringLiteral(
        "error creating asset request from file '%1' - expected three parts separated by the '#' character");
    QTest::newRow("two parts") << QByteArray("U/lib#main") << threeParts;
    QTest::newRow("four parts") << QByteArray("U/lib#main#$$LOCAL$$/x#y") << threeParts;
    QTest::newRow("begins with #") << QByteArray("#main#$$LOCAL$$/x")
                                   << "error creating asset request from file '%1' - the first part of the url, '' is "
                                      "not a valid URI";
    QTest::newRow("too large") << QByteArray(70000, 'x') << "NBK file '%1' is larger than 65536 bytes";

    const QString leaves
        = QStringLiteral("error creating asset request from file '%1' - the location '%2' leaves its folder");
    QTest::newRow("local climbs out") << QByteArray("U/lib#main#$$LOCAL$$/../../etc")
                                      << leaves.arg(QStringLiteral("%1"), QStringLiteral("$$LOCAL$$/../../etc"));
    QTest::newRow("shared climbs out") << QByteArray("U/lib#main#$$ASSET_REPO$$/lib/../../x")
                                       << leaves.arg(QStringLiteral("%1"),
                                                     QStringLiteral("$$ASSET_REPO$$/lib/../../x"));
    QTest::newRow("backslashes climb out") << QByteArray("U/lib#main#$$LOCAL$$/..\\..\\x")
                                           << leaves.arg(QStringLiteral("%1"), QStringLiteral("$$LOCAL$$/..\\..\\x"));
    QTest::newRow("project climbs out") << QByteArray("U/lib#main#/../x")
                                        << leaves.arg(QStringLiteral("%1"), QStringLiteral("/../x"));
    QTest::newRow("location is the root") << QByteArray("U/lib#main#$$LOCAL$$/a/..")
                                          << leaves.arg(QStringLiteral("%1"), QStringLiteral("$$LOCAL$$/a/.."));
    const QString notSingle
        = QStringLiteral("error creating asset request from file '%1' - the name '%2' is not a single folder name");
    QTest::newRow("name dot") << QByteArray("U/lib#main#$$LOCAL$$/x/.")
                              << notSingle.arg(QStringLiteral("%1"), QStringLiteral("."));
    QTest::newRow("name with backslash") << QByteArray("U/lib#main#$$LOCAL$$/a\\b")
                                         << notSingle.arg(QStringLiteral("%1"), QStringLiteral("a\\b"));
}

void tst_AssetRequest::readReferenceFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    const QString path
        = m_dir.filePath(QStringLiteral("read/") + QString::fromLatin1(QTest::currentDataTag()) + ".nbk");
    if (!content.isNull())
        writeFile(path, content);
    QueryAPIErrorList errors;
    const std::shared_ptr<AssetRequest> request = AssetRequest::readReferenceFile(path, true, &errors);
    if (expected.contains(QLatin1Char('|'))) {
        QVERIFY2(request, qPrintable(errorLines(errors).join('\n')));
        QCOMPARE(describe(*request), expected);
        QVERIFY(request->isDirect());
        QCOMPARE(request->displayName(), request->name());
        QVERIFY(errors.isEmpty());
    } else {
        QVERIFY(!request);
        QCOMPARE(typedErrorTexts(errors), QStringList {QStringLiteral("ERROR:") + expected.arg(path)});
    }
}

void tst_AssetRequest::fifoIsRefusedAtOnce()
{
    const QString path = m_dir.filePath(QStringLiteral("x.nbk"));
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QVERIFY(sentreltest::returnsWithin(10000, [&] {
        QueryAPIErrorList errors;
        AssetRequest::readReferenceFile(path, true, &errors);
    }));
    QueryAPIErrorList errors;
    QVERIFY(!AssetRequest::readReferenceFile(path, true, &errors));
    QCOMPARE(typedErrorTexts(errors),
             QStringList {QStringLiteral("ERROR:cannot open NBK file '%1' for reading").arg(path)});
}

void tst_AssetRequest::roundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("line"); // U stands for the URL
    QTest::addColumn<QString>("pathReadBack");

    QTest::newRow("local") << int(LocationLocal) << "sensor-lib"
                           << "U#main#$$LOCAL$$/sensor-lib"
                           << "sensor-lib";
    QTest::newRow("shared") << int(LocationShared) << "sensor-lib/main"
                            << "U#main#$$ASSET_REPO$$/sensor-lib/main"
                            << "sensor-lib/main";
    QTest::newRow("global") << int(LocationGlobal) << "p/sensor-lib/main"
                            << "U#main#$$GLOBAL$$/p/sensor-lib/main"
                            << "p/sensor-lib/main";
    QTest::newRow("project gains a slash") << int(LocationProject) << "libs/sensor-lib"
                                           << "U#main#/libs/sensor-lib"
                                           << "/libs/sensor-lib";
    QTest::newRow("absolute gains a slash") << int(LocationAbsolute) << "/opt/sensor-lib"
                                            << "U#main#$$ABSOLUTE$$//opt/sensor-lib"
                                            << "//opt/sensor-lib";
}

void tst_AssetRequest::roundTrip()
{
    QFETCH(int, kind);
    QFETCH(QString, path);
    QFETCH(QString, line);
    QFETCH(QString, pathReadBack);
    // The password never reaches the file; a credential helper supplies it.
    const QUrl url(QStringLiteral("https://user:secret@git.example.invalid/x/sensor-lib.git"));
    const AssetRequest written(url, QStringLiteral("main"), QStringLiteral("Sensor"), AssetLocationKind(kind), path,
                               true);
    const QDir dir(m_dir.filePath(QStringLiteral("trip/") + QString::fromLatin1(QTest::currentDataTag())));
    QueryAPIErrorList errors;
    for (bool indirect : {false, true})
        QVERIFY(written.writeReferenceFile(nullptr, dir, indirect, &errors));
    const QString withoutPassword = QStringLiteral("https://user@git.example.invalid/x/sensor-lib.git");
    QCOMPARE(readFileBytes(dir.filePath(QStringLiteral("sensor-lib.nbk"))),
             QString(line + QLatin1Char('\n')).replace(QStringLiteral("U#"), withoutPassword + "#").toUtf8());

    const auto direct = AssetRequest::readReferenceFile(dir.filePath(QStringLiteral("sensor-lib.nbk")), true, &errors);
    const auto indirect
        = AssetRequest::readReferenceFile(dir.filePath(QStringLiteral("sensor-lib.nbkx")), false, &errors);
    QVERIFY2(direct && indirect, qPrintable(errorLines(errors).join('\n')));
    QVERIFY(*direct == written);
    QVERIFY(*indirect != written);
    QCOMPARE(direct->path(), pathReadBack);
    QCOMPARE(direct->url(), QUrl(withoutPassword));

    QVERIFY(written.deleteReferenceFile(dir, false, &errors));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("sensor-lib.nbk"))));
    QVERIFY(errors.isEmpty());
}

void tst_AssetRequest::writerAndDeleterFailures()
{
    const QString blocker = writeFile(m_dir.filePath(QStringLiteral("blocker")), "f");
    const AssetRequest good(QUrl(kUrl), QStringLiteral("main"), QStringLiteral("$$LOCAL$$/sensor-lib"), true);
    const AssetRequest climbing(QUrl(kUrl), QStringLiteral("main"), QStringLiteral("$$LOCAL$$/../sensor-lib"), true);
    const AssetRequest dotName(QUrl(QStringLiteral("https://h/x/..")), QStringLiteral("main"), QStringLiteral("D"),
                               LocationLocal, QStringLiteral("x"), true);

    QueryAPIErrorList errors;
    QVERIFY(!good.writeReferenceFile(nullptr, QDir(blocker + QStringLiteral("/libs")), false, &errors));
    QVERIFY(!climbing.writeReferenceFile(nullptr, QDir(m_dir.filePath(QStringLiteral("w"))), false, &errors));
    QVERIFY(!dotName.writeReferenceFile(nullptr, QDir(m_dir.filePath(QStringLiteral("w"))), false, &errors));
    QVERIFY(!dotName.deleteReferenceFile(QDir(m_dir.filePath(QStringLiteral("w"))), false, &errors));
    QVERIFY(!good.deleteReferenceFile(QDir(m_dir.filePath(QStringLiteral("w"))), true, &errors));
    QCOMPARE(
        typedErrorTexts(errors),
        (QStringList {
            QStringLiteral("ERROR:cannot create libs folder '%1/libs'").arg(blocker),
            QStringLiteral("ERROR:the asset 'sensor-lib' names an unsafe location '../sensor-lib'"),
            QStringLiteral("ERROR:the asset 'D' names an unsafe name '..'"),
            QStringLiteral("ERROR:cannot delete file '%1'").arg(m_dir.filePath(QStringLiteral("w/sensor-lib.nbkx"))),
        }));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("sensor-lib.nbk"))));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("w/...nbk"))));
}

void tst_AssetRequest::failedWriteKeepsOldFile()
{
    const QDir dir(m_dir.filePath(QStringLiteral("full")));
    const QString file = writeFile(dir.filePath(QStringLiteral("sensor-lib.nbk")), "old line\n");
    const AssetRequest request(QUrl(kUrl), QStringLiteral("main"), QStringLiteral("$$LOCAL$$/sensor-lib"), true);
    QueryAPIErrorList errors;
    {
        FileSizeLimit limit(8);
        QVERIFY(!request.writeReferenceFile(nullptr, dir, false, &errors));
    }
    QCOMPARE(readFileBytes(file), QByteArray("old line\n"));
    QCOMPARE(typedErrorTexts(errors), QStringList {QStringLiteral("ERROR:cannot create nbk file '%1'").arg(file)});
}

void tst_AssetRequest::indirectScan()
{
    const QString root = m_dir.filePath(QStringLiteral("scan"));
    writeFile(root + QStringLiteral("/a.nbkx"), "U/a#main#$$LOCAL$$/a\n");
    writeFile(root + QStringLiteral("/sub/.b.nbkx"), "U/b#v1#$$ASSET_REPO$$/b/v1\n");
    writeFile(root + QStringLiteral("/sub/bad.nbkx"), "only#two\n");
    writeFile(root + QStringLiteral("/sub/c.nbk"), "U/c#main#$$LOCAL$$/c\n");
    // A link to a parent below the scanned folder must not be walked for ever.
    QVERIFY(QFile::link(QStringLiteral(".."), root + QStringLiteral("/sub/up")));
    // Links that lead out of the scanned folder are not followed: what lies
    // there belongs to no one of this project.
    const QString outside = m_dir.filePath(QStringLiteral("outside"));
    writeFile(outside + QStringLiteral("/far.nbkx"), "U/far#main#$$LOCAL$$/far\n");
    QVERIFY(QFile::link(outside, root + QStringLiteral("/sub/ext")));
    QVERIFY(QFile::link(outside + QStringLiteral("/far.nbkx"), root + QStringLiteral("/near.nbkx")));

    QueryAPIErrorList errors;
    QVector<std::shared_ptr<const AssetRequest>> found {
        std::make_shared<AssetRequest>(QUrl(kUrl), QStringLiteral("x"), QStringLiteral("$$LOCAL$$/stale"), false)};
    QVERIFY(sentreltest::returnsWithin(20000, [&] {
        QVector<std::shared_ptr<AssetRequest>> out;
        AssetRequest::readIndirectReferenceFiles(QDir(root), out, nullptr);
    }));
    QVERIFY(!AssetRequest::loadIndirectReferences(QDir(root), found, &errors));
    QStringList names;
    for (const auto& request : found) {
        names << request->name();
        QVERIFY(!request->isDirect());
    }
    QCOMPARE(names, (QStringList {"a", "b"}));
    QCOMPARE(errors.size(), 1);
    QVERIFY(errorLines(errors).first().contains(QStringLiteral("bad.nbkx")));
}

void tst_AssetRequest::equalityAndCopies()
{
    const auto shared
        = std::make_shared<const AssetRequest>(QUrl(kUrl), QStringLiteral("main"), QStringLiteral("Sensor"),
                                               LocationShared, QStringLiteral("sensor-lib/main"), true);
    const AssetRequest otherUrlAndPath(QUrl(QStringLiteral("https://elsewhere.invalid/sensor-lib")),
                                       QStringLiteral("main"), QStringLiteral("Other"), LocationShared,
                                       QStringLiteral("z/sensor-lib/main"), true);
    QVERIFY(*shared == otherUrlAndPath);
    QVERIFY(*shared
            != AssetRequest(QUrl(kUrl), QStringLiteral("main"), QStringLiteral("Sensor"), LocationShared,
                            QStringLiteral("sensor-lib/main"), false));

    const auto developed = AssetRequest::withUrlAndCommit(shared, QString(), QStringLiteral("develop"));
    QCOMPARE(developed->path(), QStringLiteral("sensor-lib/develop"));
    QCOMPARE(developed->url(), QUrl(kUrl));
    QCOMPARE(developed->displayName(), QStringLiteral("Sensor"));
    const auto moved = AssetRequest::withUrlAndCommit(shared, QStringLiteral("https://h/y/other-lib.git//"), QString());
    QCOMPARE(moved->name(), QStringLiteral("other-lib"));
    QCOMPARE(moved->commit(), QStringLiteral("main"));
    const auto global = std::make_shared<const AssetRequest>(QUrl(kUrl), QStringLiteral("main"), QStringLiteral("S"),
                                                             LocationGlobal, QStringLiteral("sensor-lib/main"), false);
    QCOMPARE(AssetRequest::withUrlAndCommit(global, QString(), QStringLiteral("v2"))->path(),
             QStringLiteral("sensor-lib/main"));

    const auto local = AssetRequest::withLocationKind(shared, LocationLocal);
    QCOMPARE(local->path(), QStringLiteral("sensor-lib"));
    QCOMPARE(AssetRequest::withLocationKind(local, LocationGlobal)->path(), QStringLiteral("sensor-lib/main"));
    QCOMPARE(AssetRequest::withLocationKind(shared, LocationGlobal)->path(), QStringLiteral("sensor-lib/main"));
    QCOMPARE(AssetRequest::withLocationKind(shared, LocationAbsolute)->path(), QStringLiteral("sensor-lib/main"));

    const QDir project(QStringLiteral("/p")), localDir(QStringLiteral("/p/libs")), sharedDir(QStringLiteral("/s")),
        globalDir(QStringLiteral("/g"));
    QCOMPARE(shared->resolvedPath(project, localDir, sharedDir, globalDir), QStringLiteral("/s/sensor-lib/main"));
    QCOMPARE(shared->parentDirectory(project, localDir, sharedDir, globalDir), QStringLiteral("/s/sensor-lib"));
    QCOMPARE(shared->directoryName(project, localDir, sharedDir, globalDir), QStringLiteral("main"));
    QCOMPARE(AssetRequest(QUrl(kUrl), QStringLiteral("m"), QStringLiteral("/x/y"), true)
                 .resolvedPath(project, localDir, sharedDir, globalDir),
             QStringLiteral("/p//x/y"));
    QCOMPARE(AssetRequest(QUrl(kUrl), QStringLiteral("m"), QStringLiteral("d"), AssetLocationKind(9),
                          QStringLiteral("x"), true)
                 .resolvedPath(project, localDir, sharedDir, globalDir),
             QString());

    const AssetRequest bsp(QUrl(QStringLiteral("https://h/TARGET_KIT_A.git")), QStringLiteral("v1"),
                           QStringLiteral("Kit"), LocationLocal, QStringLiteral("TARGET_KIT_A"), true);
    QVERIFY(bsp.isBsp());
    QCOMPARE(bsp.bspName(), QStringLiteral("KIT_A"));
    QCOMPARE(bsp.versionText(), QStringLiteral("Kit version v1"));
    QCOMPARE(bsp.clone()->path(), QStringLiteral("TARGET_KIT_A"));
}

void tst_AssetRequest::manifestLookups()
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    QVERIFY(db->addGroup(buildGroup(fields({{"id", "Sensor_Lib"},
                                            {"uri", kUrl},
                                            {"prefix", "mw"},
                                            {"commits", QStringList {"release-v1.0.0", "main"}}})))
                .isEmpty());
    QVERIFY(db
                ->addGroup(buildGroup(
                    fields({{"id", "device-db"}, {"uri", "https://git.example.invalid/x/device-db.git"}, {"type", 1}})))
                .isEmpty());
    QVERIFY(
        db->addGroup(buildGroup(fields({{"id", "local-lib"}, {"uri", "file:///srv/repos/local-lib"}, {"location", 2}})))
            .isEmpty());
    QVERIFY(db->addGroup(buildGroup(fields({{"id", "shared-lib"}, {"uri", "https://h/shared-lib.git"}}))).isEmpty());
    db->addDependency(ItemKey(QStringLiteral("Sensor_Lib"), QStringLiteral("main")),
                      ItemKey(QStringLiteral("device-db"), QStringLiteral("release-v1.0.0")));
    db->addDependency(ItemKey(QStringLiteral("Sensor_Lib"), QStringLiteral("main")),
                      ItemKey(QStringLiteral("missing"), QStringLiteral("release-v1.0.0")));
    db->addDependency(ItemKey(QStringLiteral("Sensor_Lib"), QStringLiteral("main")),
                      ItemKey(QStringLiteral("local-lib"), QStringLiteral("release-v1.0.0")));
    db->addDependency(ItemKey(QStringLiteral("Sensor_Lib"), QStringLiteral("main")),
                      ItemKey(QStringLiteral("shared-lib"), QStringLiteral("release-v1.0.0")));

    const auto byId = AssetRequest::fromReferenceParts(QStringLiteral("nbk:Sensor_Lib"), QStringLiteral("main"),
                                                       QStringLiteral("$$ASSET_REPO$$/sensor-lib/main"), true);
    QVERIFY(byId->manifestGroup(db));
    QCOMPARE(byId->manifestGroup(db)->id(), QStringLiteral("Sensor_Lib"));
    QStringList dependencies;
    for (const auto& dependency : byId->dependencies(db))
        dependencies << describe(*dependency) + QLatin1Char('|') + QString::number(dependency->isDirect());
    QCOMPARE(dependencies,
             (QStringList {"global|device-db|device-db/release-v1.0.0|release-v1.0.0|"
                           "https://git.example.invalid/x/device-db.git|0",
                           "local|local-lib|local-lib|release-v1.0.0|file:///srv/repos/local-lib|0",
                           "shared|shared-lib|shared-lib/release-v1.0.0|release-v1.0.0|https://h/shared-lib.git|0"}));
    QVERIFY(AssetRequest::withUrlAndCommit(byId, QString(), QStringLiteral("nope"))->dependencies(db).isEmpty());

    const AssetRequest byRepo(QUrl(kUrl), QStringLiteral("release-v1.0.0"), QStringLiteral("$$LOCAL$$/sensor-lib"),
                              true);
    QCOMPARE(byRepo.manifestGroup(db)->id(), QStringLiteral("Sensor_Lib"));
    QVERIFY(byRepo.manifestItem(db));
    QCOMPARE(byRepo.manifestItem(db)->commit(), QStringLiteral("release-v1.0.0"));
    QVERIFY(
        !AssetRequest(QUrl(kUrl), QStringLiteral("v9"), QStringLiteral("$$LOCAL$$/sensor-lib"), true).manifestItem(db));
    QCOMPARE(byRepo.repositoryUrl(db), QUrl(kUrl));
    QCOMPARE(
        AssetRequest(QUrl(QStringLiteral("nbk://device-db")), QStringLiteral("m"), QStringLiteral("$$LOCAL$$/d"), true)
            .repositoryUrl(db),
        QUrl(QStringLiteral("https://git.example.invalid/x/device-db.git")));

    const auto item = db->group(QStringLiteral("local-lib"))->itemByCommit(QStringLiteral("release-v1.0.0"));
    const auto fileLocal = AssetRequest::fromManifestItem(item, LocationLocal, true);
    QCOMPARE(fileLocal->referenceLine(db), QStringLiteral("nbk:local-lib#release-v1.0.0#$$LOCAL$$/local-lib"));
    QCOMPARE(fileLocal->displayName(), item->name());
    QCOMPARE(AssetRequest::fromManifestItemAt(item, QStringLiteral("/opt/x"))->referenceLine(nullptr),
             QStringLiteral("file:///srv/repos/local-lib#release-v1.0.0#$$ABSOLUTE$$//opt/x"));
    QCOMPARE(byRepo.referenceLine(db), kUrl + QStringLiteral("#release-v1.0.0#$$LOCAL$$/sensor-lib"));
}

QTEST_GUILESS_MAIN(tst_AssetRequest)
#include "tst_assetrequest.moc"
