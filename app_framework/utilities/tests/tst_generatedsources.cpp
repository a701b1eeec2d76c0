/*
 * Tests the helpers that produce generated sources: the timestamp sentinel and its header layout,
 * file headers with a wrapped description, the comment wrapper, include guards, merging of
 * conditional #if blocks, extern "C" wrapping, and the deletion and folder-creation helpers.
 * Expected texts pin exact formatting, such as 80-column star rules and the placement of blank
 * lines, so any change to that layout shows up here. All test functions write into m_dir, one
 * temporary folder for the whole run, so each one uses its own file or subfolder name.
 */
#include "app_framework/utilities/fileutilities.h"
#include "app_framework/utilities/generatedsources.h"
#include "testsupport/toolkit/vxchecks.h"

#include <QtTest>

using namespace nimbar::config_toolkit;

class TstGeneratedSources : public QObject
{
    Q_OBJECT
private slots:
    void sentinel();
    void sentinelExtraLines_data();
    void sentinelExtraLines();
    void sentinelIsRewritten();
    void sentinelFailures();
    void headerKeepsPlaceholdersInTexts();
    void headerWrapsDescription();
    void wrap_data();
    void wrap();
    void includeGuard_data();
    void includeGuard();
    void conditionalBlock_data();
    void conditionalBlock();
    void cSnippets();
    void deleteFilesReportsWhatRemains();
    void makeDirectoryFailure();
    void unchangedSaveLeavesFileAlone();

private:
    // Created once for all test functions rather than per test, so file names must not clash
    // across tests.
    QTemporaryDir m_dir;
};

// Splitting on LF leaves a trailing empty element after a final line feed. An unreadable file
// gives an empty list.
static QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

void TstGeneratedSources::sentinel()
{
    // The nested output folder does not exist yet. writeTimestampSentinel must create it.
    const QString out = m_dir.filePath(QStringLiteral("gen/sub"));
    QVERIFY_VX(writeTimestampSentinel(out, {}, QStringLiteral("design")));
    const QStringList lines = readLines(out + QStringLiteral("/design.timestamp"));
    // 24 lines, then an empty line: the text ends with two line feeds.
    QCOMPARE(lines.size(), 26);
    // Opening rule: a slash and 79 stars, 80 columns in all.
    QCOMPARE(lines[0], QLatin1Char('/') + QString(79, QLatin1Char('*')));
    QCOMPARE(lines[1], QStringLiteral("* File Name: design.timestamp"));
    QCOMPARE(lines[2], QStringLiteral("*"));
    QCOMPARE(lines[3], QStringLiteral("* Description:"));
    QCOMPARE(lines[4], QStringLiteral("* Sentinel file for determining if generated source is up to date."));
    QCOMPARE(lines[5], QStringLiteral("* This file was automatically generated and should not be modified."));
    QCOMPARE(lines[6], QStringLiteral("*"));
    QCOMPARE(lines[7], QString(80, QLatin1Char('*')));
    QVERIFY(lines[8].startsWith(QStringLiteral("* ")));
    QVERIFY(lines[8].contains(QString::number(QDate::currentDate().year())));
    QVERIFY(lines.contains(QStringLiteral("*     http://www.apache.org/licenses/LICENSE-2.0")));
    // Closing rule: 80 stars and a slash.
    QCOMPARE(lines[23], QString(80, QLatin1Char('*')) + QLatin1Char('/'));
    QCOMPARE(lines[24], QString());
    QCOMPARE(lines[25], QString());
    // Every line between the two rules starts with a star.
    for (const QString& line : lines.mid(1, 22))
        QVERIFY2(line.startsWith(QLatin1Char('*')), qPrintable(line));
}

void TstGeneratedSources::sentinelExtraLines_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("expected");
    // With no extra lines, only the bare star line follows the description.
    QTest::newRow("none") << QStringList {} << QStringList {"*"};
    // Empty extra lines are dropped instead of being written as bare stars.
    QTest::newRow("empty skipped") << QStringList {"A", "", "B"} << QStringList {"* A", "* B", "*"};
}

void TstGeneratedSources::sentinelExtraLines()
{
    QFETCH(QStringList, extra);
    QFETCH(QStringList, expected);
    QVERIFY_VX(writeTimestampSentinel(m_dir.path(), extra, QStringLiteral("extra")));
    const QStringList lines = readLines(m_dir.filePath(QStringLiteral("extra.timestamp")));
    // Extra lines start at index 6, right after the two description lines at 4 and 5. A bare star
    // line and then the rule follow them.
    QCOMPARE(lines.mid(6, expected.size()), expected);
    QCOMPARE(lines[6 + expected.size()], QString(80, QLatin1Char('*')));
}

void TstGeneratedSources::sentinelIsRewritten()
{
    const QString path = m_dir.filePath(QStringLiteral("again.timestamp"));
    QVERIFY_VX(writeTimestampSentinel(m_dir.path(), {}, QStringLiteral("again")));
    // Two days back, so a rewrite shows even with coarse file-time resolution.
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QVERIFY_VX(writeTimestampSentinel(m_dir.path(), {}, QStringLiteral("again")));
    // The sentinel is rewritten on each call even when its text is the same, so its time moves
    // forward.
    QVERIFY(QFileInfo(path).lastModified() > old.addDays(1));
}

void TstGeneratedSources::sentinelFailures()
{
    // The output folder is a file.
    const QString file = m_dir.filePath(QStringLiteral("plainfile"));
    // Opening for writing creates the empty file that blocks the folder path.
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    const VxError noFolder = writeTimestampSentinel(file, {}, QStringLiteral("x"));
    QCOMPARE(noFolder.code(), -1);
    QCOMPARE(noFolder.message(), QStringLiteral("Unable to create directory."));

    // The sentinel's path is taken by a folder.
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("taken/x.timestamp")));
    // The sentinel's own path is a folder, so the write fails and the folder stays.
    const VxError blocked = writeTimestampSentinel(m_dir.filePath(QStringLiteral("taken")), {}, QStringLiteral("x"));
    QCOMPARE(blocked.code(), -1);
    QVERIFY(!blocked.message().isEmpty());
    QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("taken/x.timestamp"))).isDir());
}

void TstGeneratedSources::headerKeepsPlaceholdersInTexts()
{
    QString text = QStringLiteral("int x;\n");
    // Name, description and extra line contain %n markers. Each must come out exactly as written.
    prependFileHeader(text, QStringLiteral("a%4b%5.c"), QStringLiteral("uses %1 and %3"), {QStringLiteral("x%2")});
    const QStringList lines = text.split(QLatin1Char('\n'));
    QCOMPARE(lines[1], QStringLiteral("* File Name: a%4b%5.c"));
    QCOMPARE(lines[4], QStringLiteral("* uses %1 and %3"));
    QCOMPARE(lines[6], QStringLiteral("* x%2"));
    // The header closes with "/", then a blank line, and then the original text follows unchanged.
    QVERIFY(text.endsWith(QLatin1Char('/') + QStringLiteral("\n\nint x;\n")));
}

void TstGeneratedSources::headerWrapsDescription()
{
    QStringList words;
    // Ten 5-character and thirty 6-character words plus 39 blanks make 269 characters, forcing
    // several lines.
    for (int i = 0; i < 40; ++i)
        words << QStringLiteral("word%1").arg(i);
    QString text;
    prependFileHeader(text, QStringLiteral("f.h"), words.join(QLatin1Char(' ')), {});
    const QStringList lines = text.split(QLatin1Char('\n'));
    const int end
        = lines.indexOf(QStringLiteral("* This file was automatically generated and should not be modified."));
    QVERIFY(end > 5);
    QStringList rejoined;
    // Each line from index 4 up to the fixed closing sentence holds part of the description and
    // fits in 80 columns with its "* " prefix. Rejoined, the lines give the words in order, so
    // breaks only replace blanks.
    for (int i = 4; i < end; ++i) {
        QVERIFY2(lines[i].startsWith(QStringLiteral("* ")) && lines[i].size() <= 80, qPrintable(lines[i]));
        rejoined << lines[i].mid(2);
    }
    QCOMPARE(rejoined.join(QLatin1Char(' ')), words.join(QLatin1Char(' ')));
}

void TstGeneratedSources::wrap_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    QTest::newRow("short") << "a b c" << 75 << "a b c";
    // Width 6: "aaaa bbbb" needs 9 columns, so each blank becomes the separator.
    QTest::newRow("breaks") << "aaaa bbbb cccc" << 6 << "aaaa|bbbb|cccc";
    // A word longer than the width stays whole when it contains no blank.
    QTest::newRow("no blank") << "abcdefghij" << 3 << "abcdefghij";
    // A blank at position 0 is never used as a break.
    QTest::newRow("leading blank unusable") << " abcdef" << 3 << " abcdef";
    // A line feed resets the column count: "aaa" stays, while "bbb ccc" (7 > 5) breaks.
    QTest::newRow("line feed restarts") << "aaa\nbbb ccc" << 5 << "aaa\nbbb|ccc";
    // The overlong word is kept whole, and the break comes at the first blank after it.
    QTest::newRow("first blank after a long word") << "abcdefgh ij" << 3 << "abcdefgh|ij";
    // The 64-character sentinel description fits in 75 columns and stays on one line.
    QTest::newRow("sentinel text") << "Sentinel file for determining if generated source is up to date." << 75
                                   << "Sentinel file for determining if generated source is up to date.";
}

void TstGeneratedSources::wrap()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(wrapCommentText(text, width, QStringLiteral("|")), expected);
}

void TstGeneratedSources::includeGuard_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("word");
    // A leading digit gets an underscore before it, and runs of other characters become one
    // underscore. Uppercasing covers non-ASCII letters too: ß becomes SS.
    QTest::newRow("leading digit") << "1st-file.h"
                                   << "_1ST_FILE_H";
    QTest::newRow("runs") << "--my..conf--"
                          << "_MY_CONF";
    QTest::newRow("nothing left") << "--"
                                  << "_";
    QTest::newRow("letters outside ASCII") << QString::fromUtf8("gr\xc3\xbc\xc3\x9f"
                                                                "e")
                                           << QString::fromUtf8("GR\xc3\x9c"
                                                                "SSE");
}

void TstGeneratedSources::includeGuard()
{
    QFETCH(QString, name);
    QFETCH(QString, word);
    QString text = QStringLiteral("int x;\n");
    addIncludeGuard(text, name);
    // The macro is the word plus "_H", so "1st-file.h" gives _1ST_FILE_H_H.
    QCOMPARE(text, QStringLiteral("#if !defined(%1_H)\n#define %1_H\n\nint x;\n\n#endif /* %1_H */\n").arg(word));
}

void TstGeneratedSources::conditionalBlock_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("expected");
    const QString blockA = QStringLiteral("#if A\n    x\n    y\n#endif //A\n");
    // Blank body lines are dropped, and each remaining line is indented four spaces.
    QTest::newRow("first block, empty lines dropped") << ""
                                                      << "x\n\ny\n"
                                                      << "A" << blockA;
    // A body under the same condition as the block that ends the output goes inside that block.
    QTest::newRow("same condition joins") << blockA << "z"
                                          << "A"
                                          << "#if A\n    x\n    y\n    z\n#endif //A\n";
    // Blank lines after that block do not stop the join and are removed.
    QTest::newRow("same condition joins across blank lines") << blockA + "\n\n"
                                                             << "z"
                                                             << "A"
                                                             << "#if A\n    x\n    y\n    z\n#endif //A\n";
    // A different condition starts a new block after the output's existing blank lines.
    QTest::newRow("other condition, white space kept") << blockA + "\n\n"
                                                       << "z"
                                                       << "B" << blockA + "\n\n#if B\n    z\n#endif //B\n";
    // "#endif //AB" does not count as closing B. The new block follows it directly, with no blank
    // line.
    QTest::newRow("only whole closing lines join") << "#if AB\n    x\n#endif //AB\n"
                                                   << "z"
                                                   << "B"
                                                   << "#if AB\n    x\n#endif //AB\n#if B\n    z\n#endif //B\n";
    // With no condition, the body is appended as it is, without #if or indent.
    QTest::newRow("empty condition") << "p\n"
                                     << "x\n y"
                                     << ""
                                     << "p\nx\n y";
    // An empty body adds nothing, not even an empty #if block.
    QTest::newRow("empty body") << "p\n"
                                << ""
                                << "A"
                                << "p\n";
}

void TstGeneratedSources::conditionalBlock()
{
    QFETCH(QString, output);
    QFETCH(QString, body);
    QFETCH(QString, condition);
    QFETCH(QString, expected);
    appendConditionalBlock(output, body, condition);
    QCOMPARE(output, expected);
}

void TstGeneratedSources::cSnippets()
{
    QString text = QStringLiteral("int x;\n");
    wrapInExternC(text);
    // Guard lines go before and after the text, and the result ends with a blank line.
    QCOMPARE(text,
             QStringLiteral("#if defined(__cplusplus)\nextern \"C\" {\n#endif\n\nint x;\n"
                            "\n#if defined(__cplusplus)\n}\n#endif\n\n"));
    // Empty entries are skipped. Each kept entry gets the prefix and a line feed.
    QCOMPARE(prefixedLines({QStringLiteral("a"), QString(), QStringLiteral("b")}, QStringLiteral("// ")),
             QStringLiteral("// a\n// b\n"));
}

void TstGeneratedSources::deleteFilesReportsWhatRemains()
{
    QDir folder(m_dir.filePath(QStringLiteral("del")));
    QVERIFY(folder.mkpath(QStringLiteral("blocker/inner")));
    QVERIFY(QFile(folder.filePath(QStringLiteral("gone.c"))).open(QIODevice::WriteOnly));
    QVERIFY(QFile(folder.filePath(QStringLiteral("later.c"))).open(QIODevice::WriteOnly));

    // A name that does not exist is not an error.
    QVERIFY_VX(deleteFiles({QStringLiteral("missing.c"), QStringLiteral("gone.c")}, folder));
    QVERIFY(!folder.exists(QStringLiteral("gone.c")));

    // A folder cannot be removed as a file (works when running as root, unlike a read-only folder).
    const VxError error = deleteFiles({QStringLiteral("blocker"), QStringLiteral("later.c")}, folder);
    QCOMPARE(error.code(), -1);
    // The message names the first entry that could not be removed, yet the entries after it are
    // still deleted.
    QCOMPARE(error.message(), QStringLiteral("Failed to delete blocker"));
    QVERIFY(!folder.exists(QStringLiteral("later.c")));
}

void TstGeneratedSources::makeDirectoryFailure()
{
    QVERIFY_VX(makeDirectory(m_dir.filePath(QStringLiteral("a/b/c"))));
    QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("a/b/c"))).isDir());
    const QString file = m_dir.filePath(QStringLiteral("blockfile"));
    QVERIFY(QFile(file).open(QIODevice::WriteOnly));
    // A path below a regular file cannot become a folder. The message gives no path.
    QCOMPARE(makeDirectory(file + QStringLiteral("/sub")).message(), QStringLiteral("Unable to create directory."));
}

void TstGeneratedSources::unchangedSaveLeavesFileAlone()
{
    const QString path = m_dir.filePath(QStringLiteral("new/dir/out.c"));
    QVERIFY_VX(saveFileWithDirectory("int x;\n", path));
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QVERIFY_VX(saveFileWithDirectory("int x;\n", path));
    // Equal content leaves the old modification time. It is compared to the second because finer
    // precision is not needed.
    QCOMPARE(QFileInfo(path).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
    QVERIFY_VX(saveFileWithDirectory("int y;\n", path));
    // Different content rewrites the file and moves its time forward.
    QVERIFY(QFileInfo(path).lastModified() > old.addDays(1));
}

QTEST_GUILESS_MAIN(TstGeneratedSources)
#include "tst_generatedsources.moc"
