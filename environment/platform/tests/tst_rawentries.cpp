// The emptiness check that decides whether a folder may be removed or
// written over: an entry whose name does not read keeps a folder from being
// empty, and a folder that cannot be listed is never taken for empty.

#include "environment/platform/rawentries.h"
#include "testsupport/environment/rawnames.h"
#include "testsupport/environment/unprivileged.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;

class tst_RawEntries : public QObject
{
    Q_OBJECT

private slots:
    void isEmptyFolder_data();
    void isEmptyFolder();
    void unlistedFolderIsNotEmpty();

private:
    QString caseFolder() const;

    QTemporaryDir m_dir;
};

QString tst_RawEntries::caseFolder() const
{
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), '-');
    return m_dir.filePath(name);
}

void tst_RawEntries::isEmptyFolder_data()
{
    QTest::addColumn<QByteArray>("entry"); // "name=kind" (file, folder or link) made in the folder; none when empty
    QTest::addColumn<bool>("hiddenShown"); // the listing asked about shows hidden entries
    QTest::addColumn<bool>("empty");

    QTest::newRow("no entries") << QByteArray() << true << true;
    QTest::newRow("file") << QByteArray("a.h=file") << false << false;
    QTest::newRow("hidden file, hidden shown") << QByteArray(".a.h=file") << true << false;
    QTest::newRow("hidden file, hidden not shown") << QByteArray(".a.h=file") << false << true;
    QTest::newRow("file whose name does not read") << QByteArray("raw\377.h=file") << true << false;
    QTest::newRow("folder whose name does not read") << QByteArray("dir\377=folder") << true << false;
    QTest::newRow("link whose name does not read") << QByteArray("l\377=link") << true << false;
    // No listing shows it, hidden or not: the name alone does not count it out.
    QTest::newRow("hidden name that does not read, hidden not shown") << QByteArray(".raw\377=file") << false << false;
}

void tst_RawEntries::isEmptyFolder()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, hiddenShown);
    QFETCH(bool, empty);
    const QString folder = caseFolder();
    QVERIFY(QDir().mkpath(folder));
    if (!entry.isEmpty()) {
        const QByteArray name = entry.left(entry.indexOf('='));
        const QByteArray kind = entry.mid(entry.indexOf('=') + 1);
        const QByteArray path = rawPath(folder, name);
        if (kind == "file")
            QVERIFY(writeRawFile(path, "x"));
        else if (kind == "folder")
            QVERIFY(makeRawFolder(path));
        else
            QVERIFY(makeRawLink("elsewhere", path));
    }
    const QDir::Filters shown = QDir::AllEntries | QDir::System | (hiddenShown ? QDir::Hidden : QDir::Filters());
    QCOMPARE(tessaro::nbk::nbkqueryapi::isEmptyFolder(QFile::encodeName(folder), shown), empty);
}

void tst_RawEntries::unlistedFolderIsNotEmpty()
{
    // A folder without read permission lists as empty through QDir.
    SENTREL_RUN_UNPRIVILEGED();
    const QDir::Filters shown = QDir::AllEntries | QDir::Hidden | QDir::System;
    const QString folder = caseFolder();
    const QByteArray closed = rawPath(folder, "closed");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(makeRawFolder(closed));
    QVERIFY(writeRawFile(closed + "/mine.h", "x"));
    QCOMPARE(::chmod(closed.constData(), 0300), 0);
    const bool closedEmpty = tessaro::nbk::nbkqueryapi::isEmptyFolder(closed, shown);
    QCOMPARE(::chmod(closed.constData(), 0755), 0);
    QVERIFY(!closedEmpty);

    QVERIFY(!tessaro::nbk::nbkqueryapi::isEmptyFolder(rawPath(folder, "missing"), shown));
    QVERIFY(writeRawFile(rawPath(folder, "file"), "x"));
    QVERIFY(!tessaro::nbk::nbkqueryapi::isEmptyFolder(rawPath(folder, "file"), shown));
}

QTEST_GUILESS_MAIN(tst_RawEntries)
#include "tst_rawentries.moc"
