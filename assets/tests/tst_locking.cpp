// Latest-locking pins and the dependency resolver against a manifest
// database made with ManifestDbMaker.

#include "assets/assetrequest.h"
#include "assets/dependencyresolver.h"
#include "assets/latestlockmgr.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/manifestdbmaker.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/filesizelimit.h"
#include "testsupport/environment/groupbuilder.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// `userInfo` as "user:password", or empty.
QString url(const QString& name, const QString& userInfo = QString())
{
    return QStringLiteral("https://%1git.example.invalid/x/%2.git")
        .arg(userInfo.isEmpty() ? QString() : userInfo + QLatin1Char('@'), name);
}

std::shared_ptr<ManifestDbMaker> database(const QMap<QString, QStringList>& groups,
                                          const QStringList& notForLocking = QStringList(),
                                          const QString& userInfo = QString())
{
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    for (auto it = groups.constBegin(); it != groups.constEnd(); ++it) {
        QVariantMap fields;
        fields.insert(QStringLiteral("id"), it.key());
        fields.insert(QStringLiteral("uri"), url(it.key(), userInfo));
        fields.insert(QStringLiteral("commits"), it.value());
        const auto group = buildGroup(fields);
        if (!notForLocking.isEmpty()) {
            // Newer releases marked not for locking.
            auto library = std::static_pointer_cast<LibGroup>(group);
            for (const QString& commit : notForLocking) {
                library->addItem(commit, commit, QString(), QString(), {2}, Version(QStringLiteral("0.0")),
                                 Version(QStringLiteral("0.0")), QString(), QString(), QString(), QUrl(), true, 0, 1,
                                 false, 0);
            }
        }
        db->addGroup(group);
    }
    return db;
}

std::shared_ptr<const AssetRequest> request(const QString& name, const QString& commit, bool direct)
{
    return std::make_shared<AssetRequest>(QUrl(url(name)), commit, QStringLiteral("$$LOCAL$$/") + name, direct);
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

} // namespace

class tst_Locking : public QObject
{
    Q_OBJECT

private slots:
    void resolve_data();
    void resolve();
    void historyFile();
    void failedWriteKeepsOldFile();
    void resolver_data();
    void resolver();
    void resolverEndsOnLoops();
    void resolverWarningsHideThePassword();

private:
    QTemporaryDir m_dir;
};

void tst_Locking::resolve_data()
{
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<bool>("direct");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QString>("pin"); // of sensor-lib afterwards, empty for none
    QTest::addColumn<bool>("warns");

    QTest::newRow("pin of the same major holds")
        << QByteArray("sensor-lib release-v2.3.0\n") << "latest-v2.X" << false << "release-v2.3.0"
        << "release-v2.3.0" << false;
    QTest::newRow("other major: newest, pinned")
        << QByteArray("sensor-lib release-v2.3.0\n") << "latest-v3.X" << false << "release-v3.1.0"
        << "release-v3.1.0" << false;
    QTest::newRow("direct: newest, no pin") << QByteArray() << "latest-v2.X" << true << "release-v2.5.0"
                                            << "" << false;
    QTest::newRow("no release of that major") << QByteArray() << "latest-v7.X" << false << "latest-v7.X"
                                              << "" << false;
    QTest::newRow("indirect release is recorded") << QByteArray() << "release-v2.3" << false << "release-v2.3"
                                                  << "release-v2.3" << false;
    QTest::newRow("pin no longer listed")
        << QByteArray("sensor-lib release-v2.9.0\n") << "latest-v2.X" << false << "latest-v2.X"
        << "release-v2.5.0" << true;
    QTest::newRow("malformed lines ignored, later line wins")
        << QByteArray("sensor-lib  release-v2.5.0\nsensor-lib release-v2.5.0 x\nsensor-lib release-v2.4.0\r\n"
                      "sensor-lib release-v2.3.0\n")
        << "latest-v2.X" << false << "release-v2.3.0"
        << "release-v2.3.0" << false;
    QTest::newRow("malformed release tag is text")
        << QByteArray("sensor-lib release-v1..2\n") << "latest-v2.X" << false << "release-v2.5.0"
        << "release-v2.5.0" << false;
}

void tst_Locking::resolve()
{
    QFETCH(QByteArray, history);
    QFETCH(QString, commit);
    QFETCH(bool, direct);
    QFETCH(QString, resolved);
    QFETCH(QString, pin);
    QFETCH(bool, warns);
    const auto db
        = database({{QStringLiteral("sensor-lib"),
                     {"release-v2.3", "release-v2.3.0", "release-v2.5.0", "release-v3.1.0", "release-v1..2", "main"}}},
                   {QStringLiteral("release-v2.6.0")});
    const QDir folder(m_dir.filePath(QStringLiteral("resolve/") + QString::fromLatin1(QTest::currentDataTag())));
    if (!history.isEmpty())
        writeText(folder.filePath(QStringLiteral("locking_commit.log")), history);
    QueryAPIErrorList errors;
    const auto locks = LatestLockMgr::create(folder, db, &errors);
    const auto result = locks->resolve(request(QStringLiteral("sensor-lib"), commit, direct));
    QCOMPARE(result->commit(), resolved);
    QCOMPARE(locks->locks().value(QStringLiteral("sensor-lib")), pin);
    QCOMPARE(errors.size(), warns ? 1 : 0);
    if (warns)
        QVERIFY(typedErrorTexts(errors).first().startsWith(
            QStringLiteral("WARNING:Trying to latest-lock to release-v2.9.0")));
}

void tst_Locking::historyFile()
{
    const auto db = database({{QStringLiteral("sensor-lib"), {"release-v2.3.0", "release-v2.5.0"}},
                              {QStringLiteral("wifi-core"), {"release-v1.4.1"}}});
    const QDir folder(m_dir.filePath(QStringLiteral("history")));
    QueryAPIErrorList errors;
    auto locks = LatestLockMgr::create(folder, db, &errors);
    QVERIFY(locks->write({}));
    QVERIFY(!QFileInfo::exists(locks->historyFilePath()));

    writeText(locks->historyFilePath(), "gone-lib release-v9.0.0\nsensor-lib release-v2.3.0\n");
    locks = LatestLockMgr::create(folder, db, &errors);
    locks->resolve(request(QStringLiteral("wifi-core"), QStringLiteral("latest-v1.X"), false));
    locks->resolve(request(QStringLiteral("gone-lib"), QStringLiteral("release-v9.1.0"), false));
    QVERIFY(locks->write({request(QStringLiteral("sensor-lib"), QStringLiteral("latest-v2.X"), false),
                          request(QStringLiteral("wifi-core"), QStringLiteral("latest-v1.X"), false)}));
    QCOMPARE(readFileBytes(locks->historyFilePath()),
             QByteArray("gone-lib release-v9.0.0\nsensor-lib release-v2.3.0\nwifi-core release-v1.4.1\n"));
    locks->forget(QStringLiteral("gone-lib"));
    QVERIFY(locks->write({}));
    QCOMPARE(readFileBytes(locks->historyFilePath()), QByteArray("sensor-lib release-v2.3.0\n"));
    QVERIFY(errors.isEmpty());

    // A folder in place of the file, or a FIFO, cannot be read.
    const QDir broken(m_dir.filePath(QStringLiteral("broken")));
    QVERIFY(QDir().mkpath(broken.filePath(QStringLiteral("locking_commit.log"))));
    LatestLockMgr::create(broken, db, &errors);
    QCOMPARE(
        typedErrorTexts(errors),
        QStringList {QStringLiteral("ERROR:The latest-locking history file exists (%1) but we're unable to open it.")
                         .arg(broken.absoluteFilePath(QStringLiteral("locking_commit.log")))});
}

void tst_Locking::failedWriteKeepsOldFile()
{
    const auto db = database({{QStringLiteral("sensor-lib"), {"release-v2.3.0", "release-v2.5.0"}}});
    const QDir folder(m_dir.filePath(QStringLiteral("full")));
    writeText(folder.filePath(QStringLiteral("locking_commit.log")), "sensor-lib release-v2.3.0\n");
    QueryAPIErrorList errors;
    const auto locks = LatestLockMgr::create(folder, db, &errors);
    locks->forget(QStringLiteral("sensor-lib"));
    locks->resolve(request(QStringLiteral("sensor-lib"), QStringLiteral("latest-v2.X"), false));
    {
        FileSizeLimit limit(4);
        QVERIFY(!locks->write({request(QStringLiteral("sensor-lib"), QStringLiteral("latest-v2.X"), false)}));
    }
    QCOMPARE(readFileBytes(locks->historyFilePath()), QByteArray("sensor-lib release-v2.3.0\n"));
    QCOMPARE(errors.size(), 1);
}

void tst_Locking::resolver_data()
{
    // Dependencies as "depender@commit>dependee@commit"; requests as "name@commit".
    QTest::addColumn<QStringList>("edges");
    QTest::addColumn<QStringList>("direct");
    QTest::addColumn<QStringList>("required");
    QTest::addColumn<QStringList>("result");
    QTest::addColumn<QStringList>("conflicts"); // "name kept discarded"

    QTest::newRow("nothing") << QStringList() << QStringList() << QStringList() << QStringList() << QStringList();
    QTest::newRow("direct wins, other major warns")
        << QStringList {"app@v1>c@release-v3.0.0"} << QStringList {"app@v1", "c@release-v2.1.0"} << QStringList()
        << QStringList() << QStringList {"c release-v2.1.0 release-v3.0.0"};
    QTest::newRow("direct wins, same major silent")
        << QStringList {"app@v1>c@release-v2.4.0"} << QStringList {"app@v1", "c@release-v2.1.0"} << QStringList()
        << QStringList() << QStringList();
    QTest::newRow("newer of two releases")
        << QStringList {"app@v1>a@v1", "app@v1>b@v1", "a@v1>c@release-v1.2.0", "b@v1>c@release-v1.3.0"}
        << QStringList {"app@v1"} << QStringList() << QStringList {"a@v1", "b@v1", "c@release-v1.3.0"}
        << QStringList {"c release-v1.3.0 release-v1.2.0"};
    QTest::newRow("newer of two releases, other order")
        << QStringList {"app@v1>a@v1", "app@v1>b@v1", "a@v1>c@release-v1.3.0", "b@v1>c@release-v1.2.0"}
        << QStringList {"app@v1"} << QStringList() << QStringList {"a@v1", "b@v1", "c@release-v1.3.0"}
        << QStringList {"c release-v1.3.0 release-v1.2.0"};
    QTest::newRow("latest replaces a release of its major silently")
        << QStringList {"app@v1>a@v1", "app@v1>b@v1", "a@v1>c@release-v1.3.0", "b@v1>c@latest-v1.X"}
        << QStringList {"app@v1"} << QStringList() << QStringList {"a@v1", "b@v1", "c@latest-v1.X"} << QStringList();
    QTest::newRow("third version adds no warning")
        << QStringList {"app@v1>a@v1",           "app@v1>b@v1",           "app@v1>d@v1",
                        "a@v1>c@release-v1.1.0", "b@v1>c@release-v1.2.0", "d@v1>c@release-v1.3.0"}
        << QStringList {"app@v1"} << QStringList() << QStringList {"a@v1", "b@v1", "d@v1", "c@release-v1.3.0"}
        << QStringList {"c release-v1.2.0 release-v1.1.0"};
    QTest::newRow("superseded required asset loses its orphan")
        << QStringList {"app@v1>a@v1", "a@v1>r@release-v2.0.0", "r@release-v1.0.0>orphan@v1"} << QStringList {"app@v1"}
        << QStringList {"r@release-v1.0.0"} << QStringList {"a@v1", "r@release-v2.0.0"}
        << QStringList {"r release-v2.0.0 release-v1.0.0"};
}

void tst_Locking::resolver()
{
    QFETCH(QStringList, edges);
    QFETCH(QStringList, direct);
    QFETCH(QStringList, required);
    QFETCH(QStringList, result);
    QFETCH(QStringList, conflicts);
    QMap<QString, QStringList> groups;
    const auto note = [&](const QString& entry) {
        const QString name = entry.section(QLatin1Char('@'), 0, 0);
        const QString commit = entry.section(QLatin1Char('@'), 1);
        if (!groups[name].contains(commit))
            groups[name].append(commit);
    };
    for (const QString& edge : edges) {
        note(edge.section(QLatin1Char('>'), 0, 0));
        note(edge.section(QLatin1Char('>'), 1));
    }
    for (const QString& entry : direct + required)
        note(entry);
    const auto db = database(groups);
    for (const QString& edge : edges) {
        const QString from = edge.section(QLatin1Char('>'), 0, 0);
        const QString to = edge.section(QLatin1Char('>'), 1);
        db->addDependency(ItemKey(from.section('@', 0, 0), from.section('@', 1)),
                          ItemKey(to.section('@', 0, 0), to.section('@', 1)));
    }
    const auto requests = [](const QStringList& entries, bool isDirect) {
        QVector<std::shared_ptr<const AssetRequest>> list;
        for (const QString& entry : entries)
            list.append(request(entry.section(QLatin1Char('@'), 0, 0), entry.section(QLatin1Char('@'), 1), isDirect));
        return list;
    };
    DependencyResolver resolver(db, QStringLiteral("P: "));
    const IndirectSet set = resolver.resolve(requests(direct, true), requests(required, false));
    QStringList chosen;
    for (const auto& asset : set.assets())
        chosen << asset->name() + QLatin1Char('@') + asset->commit();
    QCOMPARE(chosen, result);
    QStringList recorded;
    for (const VersionConflict& conflict : resolver.conflicts())
        recorded << QStringLiteral("%1 %2 %3")
                        .arg(QUrl(conflict.url).fileName().chopped(4), conflict.keptCommit, conflict.discardedCommit);
    QCOMPARE(recorded, conflicts);
    QCOMPARE(resolver.warnings().size(), conflicts.size());
    if (!conflicts.isEmpty()) {
        QCOMPARE(resolver.warnings().first(),
                 QStringLiteral("P: Warning: Multiple versions of \"%1\" requested. Keeping version \"%2\" and "
                                "discarding version \"%3\".")
                     .arg(resolver.conflicts().first().url, resolver.conflicts().first().keptCommit,
                          resolver.conflicts().first().discardedCommit));
    }
}

void tst_Locking::resolverEndsOnLoops()
{
    const auto db
        = database({{QStringLiteral("a"), {"v1"}}, {QStringLiteral("b"), {"v1"}}, {QStringLiteral("app"), {"v1"}}});
    db->addDependency(ItemKey(QStringLiteral("app"), QStringLiteral("v1")),
                      ItemKey(QStringLiteral("a"), QStringLiteral("v1")));
    db->addDependency(ItemKey(QStringLiteral("a"), QStringLiteral("v1")),
                      ItemKey(QStringLiteral("b"), QStringLiteral("v1")));
    db->addDependency(ItemKey(QStringLiteral("b"), QStringLiteral("v1")),
                      ItemKey(QStringLiteral("a"), QStringLiteral("v1")));
    DependencyResolver resolver(db, QString());
    const IndirectSet set = resolver.resolve({request(QStringLiteral("app"), QStringLiteral("v1"), true)}, {});
    QStringList names;
    for (const auto& asset : set.assets())
        names << asset->name();
    QCOMPARE(names, (QStringList {"a", "b"}));
    QVERIFY(resolver.warnings().isEmpty());
}

void tst_Locking::resolverWarningsHideThePassword()
{
    // The lines reach the project's error list and the log; the manifests'
    // URL of a repository may hold a user's password.
    const auto db = database({{QStringLiteral("app"), {"v1"}},
                              {QStringLiteral("a"), {"v1"}},
                              {QStringLiteral("b"), {"v1"}},
                              {QStringLiteral("c"), {"release-v1.2.0", "release-v1.3.0"}}},
                             QStringList(), QStringLiteral("alice:pa$word9"));
    const auto depend = [&](const QString& from, const QString& to) {
        db->addDependency(ItemKey(from.section('@', 0, 0), from.section('@', 1)),
                          ItemKey(to.section('@', 0, 0), to.section('@', 1)));
    };
    depend(QStringLiteral("app@v1"), QStringLiteral("a@v1"));
    depend(QStringLiteral("app@v1"), QStringLiteral("b@v1"));
    depend(QStringLiteral("a@v1"), QStringLiteral("c@release-v1.2.0"));
    depend(QStringLiteral("b@v1"), QStringLiteral("c@release-v1.3.0"));
    DependencyResolver resolver(db, QString());
    resolver.resolve({request(QStringLiteral("app"), QStringLiteral("v1"), true)}, {});
    QCOMPARE(resolver.warnings(),
             QStringList {QStringLiteral("Warning: Multiple versions of \"https://alice@git.example.invalid/x/c.git\" "
                                         "requested. Keeping version \"release-v1.3.0\" and discarding version "
                                         "\"release-v1.2.0\".")});
}

QTEST_GUILESS_MAIN(tst_Locking)
#include "tst_locking.moc"
