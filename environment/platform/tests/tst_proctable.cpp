// Which processes work in a folder, as the end of a git run that the
// program stopped asks before it removes the run's lock files: those whose
// current folder, or a file they hold open, lies there; not this program's
// own process, nor the members of the run's group.

#include "environment/platform/proctable.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

constexpr int kWaitMs = 60000;
constexpr int kMaxProcesses = 100000;
constexpr int kMaxDescriptors = 1000000;

// Helper modes, for the superuser only. "--work-in FOLDER REAL EFFECTIVE
// DUMPABLE" works in FOLDER with those user IDs (the saved one as the
// effective one), readable to its user or not, says "ready" and waits ten
// minutes at most; "--look-in FOLDER USER" takes the IDs of USER and prints
// what otherProcessesIn answers for FOLDER.
const char* const kWorkMode = "--work-in";
const char* const kLookMode = "--look-in";

int workIn(char** argv)
{
    const uid_t real = static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10));
    const uid_t effective = static_cast<uid_t>(std::strtoul(argv[4], nullptr, 10));
    if (::chdir(argv[2]) != 0 || ::setresuid(real, effective, effective) != 0
        || ::prctl(PR_SET_DUMPABLE, std::strtoul(argv[5], nullptr, 10), 0, 0, 0) != 0)
        ::_exit(1);
    std::printf("ready\n");
    std::fflush(stdout);
    ::sleep(600);
    ::_exit(0);
}

int lookIn(char** argv)
{
    const uid_t user = static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10));
    if (::setresuid(user, user, user) != 0)
        ::_exit(1);
    const FolderUse use = otherProcessesIn({QString::fromLocal8Bit(argv[2])}, 0, kMaxProcesses, kMaxDescriptors);
    std::printf("%d\n", static_cast<int>(use));
    std::fflush(stdout);
    // Without the leak check at exit, which a process that gave up its
    // rights cannot make.
    ::_exit(0);
}

void writeFile(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

} // namespace

Q_DECLARE_METATYPE(tessaro::nbk::nbkqueryapi::FolderUse)

class tst_ProcTable : public QObject
{
    Q_OBJECT

private slots:
    void otherProcessesIn_data();
    void otherProcessesIn();
    void processesNotShown_data();
    void processesNotShown();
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

void tst_ProcTable::processesNotShown_data()
{
    // A process of the user `real`, running with the user ID `effective`,
    // works in the folder; whether the user may read where it works is up
    // to the system. What the user's look sees.
    QTest::addColumn<uint>("real");
    QTest::addColumn<uint>("effective");
    QTest::addColumn<bool>("dumpable");
    QTest::addColumn<FolderUse>("use");
    QTest::newRow("the user's own, readable") << 65534u << 65534u << true << FolderUse::Used;
    QTest::newRow("the user's own, made itself unreadable") << 65534u << 65534u << false << FolderUse::Unused;
    QTest::newRow("the user's own, with another user's rights") << 65534u << 0u << false << FolderUse::Unknown;
    QTest::newRow("another user's") << 65533u << 65533u << true << FolderUse::Unused;
}

void tst_ProcTable::processesNotShown()
{
    QFETCH(uint, real);
    QFETCH(uint, effective);
    QFETCH(bool, dumpable);
    QFETCH(FolderUse, use);
    if (::geteuid() != 0)
        QSKIP("only the superuser can start processes of other users");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    QProcess worker;
    worker.start(QCoreApplication::applicationFilePath(),
                 {QString::fromLatin1(kWorkMode), folder, QString::number(real), QString::number(effective),
                  QString::number(dumpable ? 1 : 0)});
    QVERIFY(worker.waitForStarted(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(worker.canReadLine() || worker.state() == QProcess::NotRunning, kWaitMs);
    QCOMPARE(worker.readLine(), QByteArray("ready\n"));

    QProcess look;
    look.start(QCoreApplication::applicationFilePath(),
               {QString::fromLatin1(kLookMode), folder, QStringLiteral("65534")});
    QVERIFY(look.waitForFinished(kWaitMs));
    QCOMPARE(look.exitCode(), 0);
    QCOMPARE(static_cast<FolderUse>(look.readAllStandardOutput().trimmed().toInt()), use);
    worker.kill();
    QVERIFY(worker.waitForFinished(kWaitMs));
}

int main(int argc, char** argv)
{
    if (argc == 6 && qstrcmp(argv[1], kWorkMode) == 0)
        return workIn(argv);
    if (argc == 4 && qstrcmp(argv[1], kLookMode) == 0)
        return lookIn(argv);
    QCoreApplication app(argc, argv);
    tst_ProcTable test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_proctable.moc"
