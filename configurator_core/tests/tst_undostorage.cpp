/*
 * Checks that an undo history is saved to a storage file and read back onto a document, using
 * UndoFixture around a document in a fresh temporary directory. StorageFile and storageBytes write
 * the file field by field in the order the stack reads it, so each readFile row can change one
 * field and show whether loadStorage takes or refuses the file. init starts every test with no
 * storage file, and cleanup removes either a file or a folder left at that path. The tests check
 * count, index, document bytes and window applies, and that refused or failed operations leave the
 * history and the document as they were.
 */
#include "testsupport/toolkit/undotestfixture.h"

#include "configurator_core/undo/vxundocommand.h"

#include <QApplication>
#include <QDataStream>
#include <QDateTime>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace nimbar::config_toolkit;
using namespace undotest;

namespace {

// The values storageBytes writes, in field order; each readFile row copies a layout and changes
// one field to show whether the file is taken.
struct StorageFile
{
    QString begin = QStringLiteral("UndoStorageBegin");
    QString identifier = QStringLiteral("tool 1.0");
    // Defaults to the stack's own type so that only the "other type" row differs here.
    QString type = VxUndoStack::storageType();
    qint32 version = 1;
    qint32 index = 0;
    int steps = 0;
    int ignoredEntry = -1; // the entry written with change id -1
    QString end = QStringLiteral("UndoStorageEnd");
    int cut = 0; // bytes cut off the end
};

// Step i holds the size i + 1; the baseline holds ("base", 0).
QByteArray storageBytes(const StorageFile& layout)
{
    // Header order: begin marker, identifier, type, version, current time, step count, index,
    // baseline document bytes, then -1 as the baseline's change id.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << layout.begin << layout.identifier << layout.type << layout.version << QDateTime::currentDateTime()
        << qint32(layout.steps) << layout.index << TinyDocumentFileManager::documentBytes(QStringLiteral("base"), 0)
        << qint32(-1);
    for (int i = 0; i < layout.steps; ++i) {
        // Per step: its text, its document bytes, its change id (0, or -1 for ignoredEntry), and
        // 10 for step 0 or -1 otherwise; readFile expects that 10 back as
        // stateNoticeType(1).order().
        out << QStringLiteral("Step %1").arg(i) << TinyDocumentFileManager::documentBytes(QStringLiteral("alpha"), i + 1)
            << qint32(i == layout.ignoredEntry ? -1 : 0) << qint32(i == 0 ? 10 : -1);
    }
    out << layout.end;
    // The chop runs after the end marker is written, so a cut removes the marker first; with cut
    // 40, the 32 bytes of the QDataStream-encoded "UndoStorageEnd" go, plus 8 bytes of the last
    // step.
    bytes.chop(layout.cut);
    return bytes;
}

} // namespace

class TstUndoStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTripAtThreeOfFive();
    void missingFileThenSaveWritesEmptyHistory();
    void historyNeverLoadedIsNotWritten();
    void readFile_data();
    void readFile();
    void failedWriteIsReportedAndKeepsHistory();
    void failedReserializationKeepsState_data();
    void failedReserializationKeepsState();

private:
    // Lies inside m_dir, so every test gets its own document file.
    QString documentPath() const { return m_dir->filePath(QStringLiteral("doc.json")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TstUndoStorage::initTestCase()
{
    // Points QStandardPaths at test locations, so the storage file is kept apart from a user's
    // real one.
    QStandardPaths::setTestModeEnabled(true);
    // The other tests depend on this type name and file path.
    QCOMPARE(VxUndoStack::storageType(), QStringLiteral("tst_undostorage"));
    QVERIFY(VxUndoStack::storageFilePath().endsWith(QStringLiteral("/tst_undostorage_stack.txt")));
}

void TstUndoStorage::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Removes any file an earlier run left behind, so loadStorage finds no file unless a test
    // writes one.
    QFile::remove(VxUndoStack::storageFilePath());
}

void TstUndoStorage::cleanup()
{
    // Moves the working directory out of the temporary directory before it is deleted.
    QDir::setCurrent(QDir::tempPath());
    m_dir.reset();
    // failedWriteIsReportedAndKeepsHistory leaves a folder at the file's path, which needs
    // removeRecursively; a plain file needs QFile::remove.
    QDir(VxUndoStack::storageFilePath()).removeRecursively();
    QFile::remove(VxUndoStack::storageFilePath());
}

void TstUndoStorage::roundTripAtThreeOfFive()
{
    QStringList texts;
    {
        UndoFixture f(documentPath());
        QVERIFY(f.open());
        // With no file, loading returns false; it is still called so that saveStorage writes a
        // file, since historyNeverLoadedIsNotWritten shows nothing is written without it.
        QVERIFY(!f.stack->loadStorage());
        for (quint32 value = 1; value <= 5; ++value)
            f.editSize(value);
        f.stack->setIndex(3);
        for (int i = 0; i < 5; ++i)
            texts.append(f.stack->command(i)->text());
        QVERIFY(f.stack->saveStorage());
    }

    UndoFixture f(documentPath());
    QVERIFY(f.open());
    // A second fixture on the same document starts with an empty stack, so everything checked
    // below comes from the file.
    QVERIFY(f.stack->loadStorage());
    QCOMPARE(f.stack->count(), 5);
    QCOMPARE(f.stack->index(), 3);
    QCOMPARE(f.configuration.size.typedValue(), 3u);
    // Loading applies the stored state to the window exactly once.
    QCOMPARE(f.window.applies, 1);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(f.stack->command(i)->text(), texts[i]);

    f.stack->redo();
    QCOMPARE(f.configuration.size.typedValue(), 4u);
    f.stack->setIndex(0);
    // Back at the baseline, the document matches the file on disk, which the edits never saved.
    QCOMPARE(f.bytes(), readBytes(documentPath()));
    // A state read from the file compares equal to the document now.
    QCOMPARE(f.stack->stateBytes(0), f.bytes());
}

void TstUndoStorage::missingFileThenSaveWritesEmptyHistory()
{
    UndoFixture f(documentPath());
    QVERIFY(f.open());
    f.editName(QStringLiteral("beta"));
    // An edit made before loading belongs to the baseline: state 0 equals the edited document, not
    // the opened one.
    QVERIFY(!f.stack->loadStorage());
    QVERIFY(f.stack->isPersistent());
    QCOMPARE(f.stack->count(), 0);
    QCOMPARE(f.stack->stateBytes(0), f.bytes());
    QVERIFY(f.stack->saveStorage());

    QFile file(VxUndoStack::storageFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDataStream in(&file);
    QString begin, identifier, type;
    qint32 version = 0, count = -1, index = -1;
    QDateTime time;
    in >> begin >> identifier >> type >> version >> time >> count >> index;
    QCOMPARE(begin, QStringLiteral("UndoStorageBegin"));
    QCOMPARE(type, VxUndoStack::storageType());
    QCOMPARE(version, 1);
    QCOMPARE(count, 0);
    QCOMPARE(index, 0);
}

void TstUndoStorage::historyNeverLoadedIsNotWritten()
{
    UndoFixture f(documentPath());
    QVERIFY(f.open());
    f.editName(QStringLiteral("beta"));
    // Saving reports success but writes nothing, because loadStorage was never called.
    QVERIFY(f.stack->saveStorage());
    QVERIFY(!QFile::exists(VxUndoStack::storageFilePath()));
}

void TstUndoStorage::readFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<int>("index");

    StorageFile valid;
    valid.steps = 5;
    valid.index = 2;
    QTest::newRow("valid") << storageBytes(valid) << true << 2;

    StorageFile top = valid;
    top.index = 5;
    // An index equal to the step count is accepted, while 6 with 5 steps is refused further down.
    QTest::newRow("index at count") << storageBytes(top) << true << 5;

    StorageFile base = valid;
    base.index = 0;
    QTest::newRow("index at baseline") << storageBytes(base) << true << 0;

    StorageFile odd = valid;
    odd.identifier = QStringLiteral("anything at all");
    odd.version = 99;
    QTest::newRow("identifier and version not compared") << storageBytes(odd) << true << 2;

    StorageFile full;
    full.steps = 100;
    full.index = 100;
    // 100 steps are the most accepted; the next row with 101 is refused.
    QTest::newRow("100 entries") << storageBytes(full) << true << 100;

    StorageFile tooMany = full;
    tooMany.steps = 101;
    QTest::newRow("101 entries") << storageBytes(tooMany) << false << 0;

    StorageFile otherType = valid;
    otherType.type = QStringLiteral("otherconfigurator");
    QTest::newRow("other type") << storageBytes(otherType) << false << 0;

    StorageFile above = valid;
    above.index = 6;
    QTest::newRow("index above count") << storageBytes(above) << false << 0;

    StorageFile negative = valid;
    negative.index = -1;
    QTest::newRow("negative index") << storageBytes(negative) << false << 0;

    StorageFile begin = valid;
    begin.begin = QStringLiteral("UndoStorage");
    QTest::newRow("wrong begin marker") << storageBytes(begin) << false << 0;

    StorageFile end = valid;
    end.end = QStringLiteral("UndoStorageEnd!");
    QTest::newRow("wrong end marker") << storageBytes(end) << false << 0;

    StorageFile ignored = valid;
    ignored.ignoredEntry = 3;
    // One entry with change id -1 makes the whole file refused, not just that step.
    QTest::newRow("entry with id -1") << storageBytes(ignored) << false << 0;

    StorageFile truncated = valid;
    truncated.cut = 40;
    QTest::newRow("truncated") << storageBytes(truncated) << false << 0;

    QTest::newRow("empty") << QByteArray() << false << 0;
}

void TstUndoStorage::readFile()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, loads);
    QFETCH(int, index);

    UndoFixture f(documentPath());
    QVERIFY(f.open());
    const QByteArray opened = f.bytes();
    // The folder of the storage file may not exist yet, so it is created before the file is
    // written.
    QVERIFY(QDir().mkpath(QFileInfo(VxUndoStack::storageFilePath()).absolutePath()));
    QVERIFY(writeBytes(VxUndoStack::storageFilePath(), file));

    QCOMPARE(f.stack->loadStorage(), loads);
    QVERIFY(f.stack->isPersistent());
    if (loads) {
        QCOMPARE(f.stack->index(), index);
        QCOMPARE(f.window.applies, 1);
        // Step i holds size i + 1, so index n shows size n; for example, index 2 is step 1's
        // document, ("alpha", 2).
        QCOMPARE(f.bytes(),
                 index == 0 ? TinyDocumentFileManager::documentBytes(QStringLiteral("base"), 0)
                            : TinyDocumentFileManager::documentBytes(QStringLiteral("alpha"), quint32(index)));
        // Comes from the 10 storageBytes writes for step 0.
        QCOMPARE(f.stack->stateNoticeType(1).order(), 10);
        // Only a check is shown here: command 0 holds no snapshot after loading.
        QVERIFY(!f.stack->command(0)->snapshot());
    } else {
        // A refused file leaves a fresh history on the unchanged document, and stays on disk.
        QCOMPARE(f.stack->count(), 0);
        QCOMPARE(f.window.applies, 0);
        QCOMPARE(f.bytes(), opened);
        QCOMPARE(f.stack->stateBytes(0), opened);
        QCOMPARE(readBytes(VxUndoStack::storageFilePath()), file);
    }
}

void TstUndoStorage::failedWriteIsReportedAndKeepsHistory()
{
    UndoFixture f(documentPath());
    QVERIFY(f.open());
    QVERIFY(!f.stack->loadStorage());
    f.editSize(1);
    f.editSize(2);
    // A folder where the file belongs cannot be replaced, even by root.
    QVERIFY(QDir().mkpath(VxUndoStack::storageFilePath()));

    // The warning is expected, so it does not count as a test failure.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Failed to write the undo history ")));
    QVERIFY(!f.stack->saveStorage());
    QVERIFY(QFileInfo(VxUndoStack::storageFilePath()).isDir());
    // Count and index stay at the two edits, so a failed write does not clear the history.
    QCOMPARE(f.stack->count(), 2);
    QCOMPARE(f.stack->index(), 2);
}

void TstUndoStorage::failedReserializationKeepsState_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QByteArray>("state");

    // Target 0 is the baseline state and target 4 is step 3's; both are in the loaded file at a
    // distance from index 2.
    QTest::newRow("baseline") << 0 << TinyDocumentFileManager::documentBytes(QStringLiteral("base"), 0);
    QTest::newRow("step") << 4 << TinyDocumentFileManager::documentBytes(QStringLiteral("alpha"), 4);
}

void TstUndoStorage::failedReserializationKeepsState()
{
    QFETCH(int, target);
    QFETCH(QByteArray, state);

    StorageFile layout;
    layout.steps = 5;
    layout.index = 2;
    UndoFixture f(documentPath());
    QVERIFY(f.open());
    QVERIFY(QDir().mkpath(QFileInfo(VxUndoStack::storageFilePath()).absolutePath()));
    QVERIFY(writeBytes(VxUndoStack::storageFilePath(), storageBytes(layout)));
    QVERIFY(f.stack->loadStorage());

    // The state is applied, but the document cannot be serialized afterwards.
    f.manager.failSerialize = true;
    // Moves to the target while serializing fails, so the stack cannot take the target's bytes
    // from the document.
    f.stack->setIndex(target);
    // The stored bytes for the target stay as the file gave them.
    QCOMPARE(f.stack->stateBytes(target), state);

    f.manager.failSerialize = false;
    // Moving away and back with serialization working shows the target state still applies
    // correctly.
    f.stack->setIndex(2);
    f.stack->setIndex(target);
    QCOMPARE(f.bytes(), state);
}

QTEST_MAIN(TstUndoStorage)
#include "tst_undostorage.moc"
