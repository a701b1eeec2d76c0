// Which processes work in a folder, as the end of a git run that the
// program stopped asks before it removes the run's lock files: those whose
// current folder, or a file they hold open, lies there; not this program's
// own process, nor the members of the run's group.

#include "environment/platform/proctable.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

constexpr int kWaitMs = 60000;
constexpr int kMaxProcesses = 100000;
constexpr int kMaxDescriptors = 1000000;

void writeFile(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

} // namespace

class tst_ProcTable : public QObject
{
    Q_OBJECT

private slots:
    void otherProcessesIn_data();
    void otherProcessesIn();
};

void tst_ProcTable::otherProcessesIn_data()
{
    // A process that starts in `where` (below the test folder), runs
    // `setup` (%1: the test folder) and waits, in a group of its own when
    // `excepted` makes it the group that is not looked at; whether it then
    // works in the folder "repo". The test itself holds a file there open.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("excepted");
    QTest::addColumn<bool>("used");
    QTest::newRow("current folder below it") << "repo/src"
                                             << "" << false << true;
    QTest::newRow("a file there held open") << ""
                                            << "exec 3<'%1/repo/.git/config'" << false << true;
    QTest::newRow("a removed file there held open") << ""
                                                    << "exec 3<'%1/repo/gone'; /bin/rm '%1/repo/gone'" << false << true;
    QTest::newRow("a folder whose name begins alike") << "repo2"
                                                      << "exec 3<'%1/repo2/file'" << false << false;
    QTest::newRow("a member of the excepted group") << "repo/src"
                                                    << "exec 3<'%1/repo/.git/config'" << true << false;
}

void tst_ProcTable::otherProcessesIn()
{
    QFETCH(QString, where);
    QFETCH(QString, setup);
    QFETCH(bool, excepted);
    QFETCH(bool, used);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = QFileInfo(dir.path()).canonicalFilePath();
    for (const char* file : {"repo/src/main.c", "repo/.git/config", "repo/gone", "repo2/file", "repo/held"})
        writeFile(base + QLatin1Char('/') + QLatin1String(file));
    QFile held(base + QStringLiteral("/repo/held"));
    QVERIFY(held.open(QIODevice::ReadOnly));

    const QString ready = base + QStringLiteral("/ready");
    QString script = setup.isEmpty() ? QString() : setup.arg(base) + QStringLiteral("; ");
    script += QStringLiteral("/usr/bin/touch '%1'; exec /bin/sleep 600").arg(ready);
    QProcess process;
    process.setWorkingDirectory(base + QLatin1Char('/') + where);
    // setsid makes the shell the leader of a group of its own.
    if (excepted)
        process.start(QStringLiteral("/usr/bin/setsid"), {QStringLiteral("/bin/sh"), QStringLiteral("-c"), script});
    else
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    QVERIFY(process.waitForStarted(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ready), kWaitMs);

    const QStringList folders {base + QStringLiteral("/repo")};
    const qint64 group = excepted ? process.processId() : 0;
    QCOMPARE(tessaro::nbk::nbkqueryapi::otherProcessesIn(folders, group, kMaxProcesses, kMaxDescriptors),
             used ? FolderUse::Used : FolderUse::Unused);
    if (!used) {
        // Past a bound, any process may work there.
        QCOMPARE(tessaro::nbk::nbkqueryapi::otherProcessesIn(folders, group, 1, kMaxDescriptors), FolderUse::Unknown);
        QCOMPARE(tessaro::nbk::nbkqueryapi::otherProcessesIn(folders, group, kMaxProcesses, 0), FolderUse::Unknown);
    }
    process.kill();
    QVERIFY(process.waitForFinished(kWaitMs));
}

QTEST_GUILESS_MAIN(tst_ProcTable)
#include "tst_proctable.moc"
