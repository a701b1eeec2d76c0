/*
 * Checks that the regular-file openers open a regular file, directly or through one or two links,
 * and refuse a FIFO, a link to /dev/zero, a link to a FIFO or a folder without blocking, and that
 * each reader of a scanned or user-named file gives its usual open-failure answer when a FIFO or
 * device sits at its path. init gives each case a fresh temporary folder, and cleanup removes it
 * and unsets the settings variable that one test points into it. Each call first runs under
 * returnsWithin, so a call that would wait for ever fails its case instead of hanging the run. The
 * same call is then repeated and its answer compared.
 */
#include "environment/applications/appprojectdataset.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/nimbarraenv.h"
#include "environment/installation/settings.h"
#include "environment/packs_and_tools/nimbarrapackdb.h"
#include "environment/packs_and_tools/packscanner.h"
#include "environment/packs_and_tools/tooldb.h"
#include "environment/packs_and_tools/toolorigin.h"
#include "environment/packs_and_tools/toolscanner.h"
#include "environment/platform/regularfile.h"
#include "environment/versions/version.h"
#include "environment/versions/versionfiles.h"
#include "testsupport/environment/boundedcall.h"
#include "testsupport/environment/errortexts.h"

#include <QtTest>

#include <functional>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// Long enough for any reader on a slow machine, short enough that a reader
// that waits for ever fails the case quickly.
constexpr int kReturnsWithinMs = 5000;

// Makes the parent folders first, since readers expect files several folders deep, such as
// "tools/tool/props.json".
void writeFile(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// "fifo": a named pipe without a writer; "device": a symbolic link to
// /dev/zero, which never ends.
void makeSpecialFile(const QString& path, const QString& kind)
{
    // The "device" kind is a link, so a reader meets /dev/zero only by following it.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("fifo"))
        QVERIFY2(::mkfifo(name.constData(), 0600) == 0, qPrintable(path));
    else
        QVERIFY2(::symlink("/dev/zero", name.constData()) == 0, qPrintable(path));
}

} // namespace

class tst_RegularFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensOnlyRegularFiles_data();
    void opensOnlyRegularFiles();
    void readersRefuseOtherFiles_data();
    void readersRefuseOtherFiles();

private:
    // A fresh folder per case: each case makes "real", "pipe" and "target" again, and mkfifo on a
    // "pipe" left by an earlier row would fail.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString& relative) const { return m_dir->path() + QLatin1Char('/') + relative; }
};

void tst_RegularFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_RegularFile::cleanup()
{
    // The settings variable names a path inside the folder removed next, so it is unset before the
    // folder goes.
    qunsetenv("TEST_SETTINGS_FILE");
    m_dir.reset();
}

void tst_RegularFile::opensOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("opens");
    // Whether opening for writing succeeds. It can differ from "opens": writing creates a file
    // where the name leads to nothing, and reading never does.
    QTest::addColumn<bool>("writes");
    QTest::newRow("regular file") << "file" << true << true;
    QTest::newRow("link to a regular file") << "link" << true << true;
    QTest::newRow("link to a link to a regular file") << "link2" << true << true;
    QTest::newRow("FIFO") << "fifo" << false << false;
    QTest::newRow("link to /dev/zero") << "device" << false << false;
    QTest::newRow("link to a FIFO") << "fifolink" << false << false;
    QTest::newRow("folder") << "folder" << false << false;
    // Writing creates what is missing, also at the end of a broken link.
    QTest::newRow("missing") << "missing" << false << true;
    QTest::newRow("broken link") << "broken" << false << true;
}

void tst_RegularFile::opensOnlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, opens);

    writeFile(path(QStringLiteral("real")), "content\n");
    // "real" and "pipe" are made in every row as the ends that links point to; only "target" is
    // ever opened.
    QVERIFY(::mkfifo(QFile::encodeName(path(QStringLiteral("pipe"))).constData(), 0600) == 0);
    const QString target = path(QStringLiteral("target"));
    const QByteArray targetName = QFile::encodeName(target);
    if (kind == QLatin1String("file")) {
        writeFile(target, "content\n");
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(path(QStringLiteral("real")), target));
    } else if (kind == QLatin1String("link2")) {
        QVERIFY(QFile::link(path(QStringLiteral("real")), path(QStringLiteral("link1"))));
        QVERIFY(QFile::link(path(QStringLiteral("link1")), target));
    } else if (kind == QLatin1String("fifo") || kind == QLatin1String("device")) {
        makeSpecialFile(target, kind);
    } else if (kind == QLatin1String("fifolink")) {
        QVERIFY(QFile::link(path(QStringLiteral("pipe")), target));
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    } else if (kind == QLatin1String("broken")) {
        QVERIFY(QFile::link(path(QStringLiteral("nothing")), target));
    }

    // This bounded call only proves the opener returns; its answer is ignored. A fresh QFile below
    // repeats the call, so nothing the first one opened carries over.
    QVERIFY(sentreltest::returnsWithin(kReturnsWithinMs, [&] {
        QFile file(target);
        openRegularFileForReading(file);
    }));
    QFile file(target);
    // Text is passed along to show the caller's mode is kept, not replaced by plain ReadOnly, as
    // the openMode check below confirms.
    QCOMPARE(openRegularFileForReading(file, QIODevice::ReadOnly | QIODevice::Text), opens);
    QCOMPARE(file.isOpen(), opens);
    if (opens) {
        QCOMPARE(file.readAll(), QByteArray("content\n"));
        QCOMPARE(file.openMode(), QIODevice::ReadOnly | QIODevice::Text);
    }

    QFETCH(bool, writes);
    QVERIFY(sentreltest::returnsWithin(kReturnsWithinMs, [&] {
        QFile appended(target);
        openRegularFileForWriting(appended, QIODevice::Append);
    }));
    QFile appended(target);
    // The opener adds WriteOnly itself, so Append|Unbuffered here must still allow the write
    // below.
    QCOMPARE(openRegularFileForWriting(appended, QIODevice::Append | QIODevice::Unbuffered), writes);
    if (!writes)
        return;
    QCOMPARE(appended.write("more\n"), qint64(5));
    appended.close();
    const auto contents = [&target] {
        QFile readBack(target);
        return readBack.open(QIODevice::ReadOnly) ? readBack.readAll() : QByteArray("<unreadable>");
    };
    // Example: a regular "content\n" plus "more\n" reads back as "content\nmore\n". For "missing",
    // and for "broken" where the file is created at the link's end "nothing", only "more\n" reads
    // back through target.
    QCOMPARE(contents(), QByteArray(opens ? "content\nmore\n" : "more\n"));
    QFile emptied(target);
    // Truncate without Append empties the file only after its type is checked, so just "x"
    // remains.
    QVERIFY(openRegularFileForWriting(emptied, QIODevice::Truncate));
    QCOMPARE(emptied.write("x"), qint64(1));
    emptied.close();
    QCOMPARE(contents(), QByteArray("x"));
}

void tst_RegularFile::readersRefuseOtherFiles_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("file"); // relative to the test folder
    // Either the text a reader reports, or "false" for readers that answer only with a bool. The
    // pack registry names only "pack.json", so its row has no %1.
    QTest::addColumn<QString>("error"); // %1 is the file's absolute path
    QTest::addColumn<QString>("kind");

    const struct
    {
        const char* reader;
        const char* file;
        const char* error;
    } readers[] = {
        {"pack registry", "registry/pack.json", "WARNING:cannot open registry file 'pack.json' for reading"},
        {"props.json", "tools/tool/props.json",
         "ERROR:ToolsScanner error when processing '%1': cannot open the props file"},
        {"nbkprops.json", "external/nbkprops.json",
         "ERROR:ToolsScanner: cannot open nbkprops file '%1' for reading. The exeternal directory is being skipped."},
        {"settings.json", "settings/settings.json", "ERROR:Can't open settings file '%1' for reading"},
        {"version.txt", "asset/version.txt", "could not open file '%1' for reading"},
        {"version.xml", "asset/version.xml", "could not open file '%1' for reading"},
        {"version attribute", "asset/flow.xml", "false"},
        {"project cache", "project/.nbkqueryapi", "false"},
        {"response file", "args.rsp", "ERROR:cannot open response file '%1' for reading"},
    };
    // Nine readers, each against a FIFO and against a device link: eighteen rows.
    for (const auto& row : readers) {
        for (const char* kind : {"fifo", "device"}) {
            QTest::addRow("%s, %s", row.reader, kind)
                << QString::fromLatin1(row.reader) << QString::fromLatin1(row.file) << QString::fromLatin1(row.error)
                << QString::fromLatin1(kind);
        }
    }
}

void tst_RegularFile::readersRefuseOtherFiles()
{
    QFETCH(QString, reader);
    QFETCH(QString, file);
    QFETCH(QString, error);
    QFETCH(QString, kind);

    const QString target = path(file);
    makeSpecialFile(target, kind);
    // An external-tool folder whose list cannot be read is skipped, not read
    // through its own props file.
    writeFile(path(QStringLiteral("external/props.json")), "{}");
    // Settings reads its file from this variable. In the settings row that path is the special
    // file; in the other rows nothing exists there.
    qputenv("TEST_SETTINGS_FILE", path(QStringLiteral("settings/settings.json")).toLocal8Bit());

    // Each reader as its step or caller runs it; the answer is its error text.
    const std::function<QString()> read = [&]() -> QString {
        QueryAPIErrorList errors;
        if (reader == QLatin1String("pack registry")) {
            QStringList externalFolders;
            PackScanner(nullptr, &errors, std::make_shared<NimbarraPackDb>(), &externalFolders)
                .scanDirectory(QDir(path(QStringLiteral("registry"))));
        } else if (reader == QLatin1String("props.json")) {
            ToolScanner(nullptr, &errors, std::make_shared<ToolDb>())
                .scanToolsDirectory(QDir(path(QStringLiteral("tools"))), ToolOrigin(), true, ToolOrigin::ToolsFolder);
        } else if (reader == QLatin1String("nbkprops.json")) {
            ToolScanner(nullptr, &errors, std::make_shared<ToolDb>())
                .scanToolsDirectory(QDir(path(QStringLiteral("external"))), ToolOrigin(), true, ToolOrigin::External);
        } else if (reader == QLatin1String("settings.json")) {
            Settings settings(&errors, nullptr);
        } else if (reader == QLatin1String("version.txt") || reader == QLatin1String("version.xml")) {
            Version version;
            QString message;
            const bool ok = reader == QLatin1String("version.txt") ? readVersionFromTextFile(target, version, message)
                                                                   : readVersionFromXmlFile(target, version, message);
            return ok ? QStringLiteral("read") : message;
        } else if (reader == QLatin1String("version attribute")) {
            int32_t value = 0;
            return readVersionAttribute(target, value) ? QStringLiteral("true") : QStringLiteral("false");
        } else if (reader == QLatin1String("project cache")) {
            AppProjectDataSet::initNameTables();
            return AppProjectDataSet().readFromFile(target) ? QStringLiteral("true") : QStringLiteral("false");
        } else if (reader == QLatin1String("response file")) {
            qunsetenv("TEST_SETTINGS_FILE");
            try {
                // The "@" argument names a response file. A refusal surfaces as the runtime_error
                // text, and "constructed" means the file was not refused.
                NimbarraEnv env({QStringLiteral("prog"), QLatin1Char('@') + target});
                return QStringLiteral("constructed");
            } catch (const std::runtime_error& e) {
                return QString::fromUtf8(e.what());
            }
        }
        return typedErrorTexts(errors).join(QLatin1Char('\n'));
    };

    // Runs read twice: first bounded, to catch a wait, then unbounded for the answer to compare.
    QVERIFY2(sentreltest::returnsWithin(kReturnsWithinMs, [&] { read(); }),
             qPrintable(QStringLiteral("the %1 reader did not return").arg(reader)));
    // %1 becomes the absolute path of the special file, as the reader reports it.
    QCOMPARE(read(), error.contains(QLatin1String("%1")) ? error.arg(target) : error);
}

QTEST_GUILESS_MAIN(tst_RegularFile)
#include "tst_regularfile.moc"
