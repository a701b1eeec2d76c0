/*
 * Tests the environment logger through its log file. Each test points NBK_QUERY_API_LOG_FILE at a
 * file named after the test function in a temporary directory, builds a Logger inside a scope, and
 * reads the file back once the logger is gone. The tests cover the exact output format against a
 * golden file, parsing of the level variable, and staying off without a usable file. They also
 * cover appending by several loggers, an unclosed message, and registering the resource bundle.
 */
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierror.h"
#include "environment/errors_and_log/queryapiresources.h"
#include "testsupport/environment/filebytes.h"

#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

const char kFileVar[] = "NBK_QUERY_API_LOG_FILE";
const char kLevelVar[] = "NBK_QUERY_API_LOG_LEVEL";

void writeMessage(Logger& logger, int level, int detail, const QString& text)
{
    logger.beginMessage(LogMessage(level, detail)) << text;
    logger.end(EndMessage);
}

} // namespace

class TstLogger : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void goldenFile();
    void levelVariable_data();
    void levelVariable();
    void noFileWithoutVariable_data();
    void noFileWithoutVariable();
    void unusableFileLeavesLoggingOff();
    void twoLoggersAppend();
    void unclosedMessage();
    void emptySuperManifestResource();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

void TstLogger::init()
{
    QVERIFY(m_dir.isValid());
    // One file per test function, so results of earlier tests never mix in.
    m_path = m_dir.filePath(QString("%1.log").arg(QTest::currentTestFunction()));
    QFile::remove(m_path);
    // Both variables are cleared so each test sets only what it needs; cleanup clears them again
    // for whatever runs next.
    qunsetenv(kFileVar);
    qunsetenv(kLevelVar);
}

void TstLogger::cleanup()
{
    qunsetenv(kFileVar);
    qunsetenv(kLevelVar);
}

void TstLogger::goldenFile()
{
    qputenv(kFileVar, m_path.toUtf8());
    qputenv(kLevelVar, "2");
    {
        Logger logger;
        QVERIFY(logger.isEnabled());
        writeMessage(logger, QueryAPIError::SeverityInfo, 0, "Loading packs");
        logger.beginMessage(LogMessage(QueryAPIError::SeverityWarning, 7)) << "first";
        // Streaming an empty string after EndLine yields an empty middle line in the written
        // message.
        logger.end(EndLine) << "";
        logger.end(EndLine) << QString::fromUtf8("third: Grüße 日本");
        logger.end(EndMessage);
        for (int detail = 0; detail <= 3; ++detail) // detail 3 is above the level
            writeMessage(logger, QueryAPIError::SeverityDebug, detail, QString("debug detail %1").arg(detail));
        logger.beginMessage(LogMessage(QueryAPIError::SeverityError)) << "ends with a line end";
        // The trailing line end gives a final continuation line holding only the ten-space indent.
        logger.end(EndLine).end(EndMessage);
        writeMessage(logger, QueryAPIError::SeverityFatal, 99, "fatal\rwith carriage return");
        // Level 9 and level 0 are not among the enabled levels, so both messages are filtered out.
        writeMessage(logger, 9, 0, "never written");
        writeMessage(logger, QueryAPIError::SeverityNone, 0, "never written");
        logger.end(42); // ignored
        // Text without an open message keeps level 0, so EndMessage filters it out and clears it.
        logger << "dropped when closed without a header";
        logger.end(EndMessage);
        // An empty message still writes its header: "INFO    : " and a line end.
        writeMessage(logger, QueryAPIError::SeverityInfo, 0, "");
    }
    QByteArray actual = readFileBytes(m_path);
    // The temporary path appears in the start line; replacing it keeps the golden file independent
    // of where the test runs.
    actual.replace(m_path.toUtf8(), "<LOG>");
    const QByteArray expected = readFileBytes(QStringLiteral(SENTREL_TEST_DATA_DIR "/logger_golden.log"));
    QVERIFY(!expected.isEmpty());
    // Prints the whole actual log on a mismatch so it can be compared with the golden file.
    if (actual != expected)
        qWarning().noquote() << "Actual log:\n" << actual;
    QCOMPARE(actual, expected);
}

void TstLogger::levelVariable_data()
{
    QTest::addColumn<QByteArray>("level"); // "<unset>" leaves the variable unset
    QTest::addColumn<int>("detailLevel");
    QTest::addColumn<QList<int>>("writtenDetails");

    // With no variable the level is 0, so only DEBUG detail 0 passes; "-1" below lets no DEBUG
    // line through.
    QTest::newRow("unset") << QByteArray("<unset>") << 0 << QList<int> {0};
    QTest::newRow("empty") << QByteArray("") << 0 << QList<int> {0};
    QTest::newRow("2") << QByteArray("2") << 2 << QList<int> {0, 1, 2};
    QTest::newRow("not a number") << QByteArray("x") << 0 << QList<int> {0};
    QTest::newRow("hex is not decimal") << QByteArray("0x10") << 0 << QList<int> {0};
    QTest::newRow("negative") << QByteArray("-1") << -1 << QList<int> {};
}

void TstLogger::levelVariable()
{
    QFETCH(QByteArray, level);
    QFETCH(int, detailLevel);
    QFETCH(QList<int>, writtenDetails);

    qputenv(kFileVar, m_path.toUtf8());
    if (level != "<unset>")
        qputenv(kLevelVar, level);
    {
        Logger logger;
        QCOMPARE(logger.detailLevel(), detailLevel);
        for (int detail = 0; detail <= 3; ++detail)
            writeMessage(logger, QueryAPIError::SeverityDebug, detail, QString("d%1").arg(detail));
        // Other levels pass whatever their detail.
        writeMessage(logger, QueryAPIError::SeverityWarning, 50, "w50");
    }
    const QList<QByteArray> lines = readFileBytes(m_path).split('\n');
    // Two start lines, the DEBUG lines written, the warning, and the empty piece after the final
    // line end.
    QCOMPARE(lines.size(), 2 + writtenDetails.size() + 1 + 1); // header, debug, warning, ""
    QVERIFY(lines.at(1).endsWith("', level = " + QByteArray::number(detailLevel)));
    for (int i = 0; i < writtenDetails.size(); ++i)
        QCOMPARE(lines.at(2 + i), "DEBUG   : d" + QByteArray::number(writtenDetails.at(i)));
    QCOMPARE(lines.at(2 + writtenDetails.size()), QByteArray("WARNING : w50"));
}

void TstLogger::noFileWithoutVariable_data()
{
    QTest::addColumn<bool>("setEmpty");
    QTest::newRow("unset") << false;
    QTest::newRow("empty") << true;
}

void TstLogger::noFileWithoutVariable()
{
    QFETCH(bool, setEmpty);
    if (setEmpty)
        qputenv(kFileVar, "");
    // A level of 5 is set to show that without a file the level is ignored and detailLevel keeps
    // -1.
    qputenv(kLevelVar, "5");
    const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
    {
        Logger logger;
        QVERIFY(!logger.isEnabled());
        QCOMPARE(logger.detailLevel(), -1);
        writeMessage(logger, QueryAPIError::SeverityError, 0, "nowhere");
        QVERIFY(logger.text().isEmpty()); // the buffer is still cleared
    }
    // No file may appear in the directory, whether the variable is unset or empty.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
}

void TstLogger::unusableFileLeavesLoggingOff()
{
    // A path below a regular file cannot be opened, even as root.
    QFile blocker(m_dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv(kFileVar, m_dir.filePath("blocker/log.txt").toUtf8());
    Logger logger;
    QVERIFY(!logger.isEnabled());
    writeMessage(logger, QueryAPIError::SeverityError, 0, "nowhere");
}

void TstLogger::twoLoggersAppend()
{
    {
        // Pre-existing content shows that the logger appends instead of truncating.
        QFile existing(m_path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("earlier content\n");
    }
    qputenv(kFileVar, m_path.toUtf8());
    {
        Logger first;
        Logger second;
        writeMessage(first, QueryAPIError::SeverityInfo, 0, "from first");
        writeMessage(second, QueryAPIError::SeverityInfo, 0, "from second");
    }
    const QList<QByteArray> lines = readFileBytes(m_path).split('\n');
    // Eight pieces: the earlier line, a banner and start line per logger, the two messages, and
    // the empty piece after the last line end.
    QCOMPARE(lines.size(), 8);
    QCOMPARE(lines.at(0), QByteArray("earlier content"));
    QCOMPARE(lines.at(1), lines.at(3)); // each logger writes its own header
    QVERIFY(lines.at(2).startsWith("INFO    : Logging started, file='"));
    QVERIFY(lines.at(4).startsWith("INFO    : Logging started, file='"));
    QCOMPARE(lines.at(5), QByteArray("INFO    : from first"));
    QCOMPARE(lines.at(6), QByteArray("INFO    : from second"));
}

void TstLogger::unclosedMessage()
{
    qputenv(kFileVar, m_path.toUtf8());
    {
        Logger logger;
        logger.beginMessage(LogMessage(QueryAPIError::SeverityDebug, 5)) << "left open, ";
        // The header is made before beginMessage so its number is known for the expected debug
        // message.
        const LogMessage next(QueryAPIError::SeverityWarning);
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QString("Did not end previous message, current message %1").arg(next.number)));
        logger.beginMessage(next) << "then closed";
        logger.end(EndMessage);
        // No header was made in between, so the next one takes the following number.
        QCOMPARE(LogMessage(0).number, next.number + 1); // one process-wide counter
    }
    // Both texts as one message, under the second header's level.
    QVERIFY(readFileBytes(m_path).endsWith("WARNING : left open, then closed\n"));
}

void TstLogger::emptySuperManifestResource()
{
    QCOMPARE(registerQueryApiResources(), 1);
    QCOMPARE(registerQueryApiResources(), 1);

    // Turns the qrc URL into the colon-prefixed resource path.
    const QString path = QUrl("qrc:///manifests/empty-super-manifest.xml").path().prepend(':');
    QResource resource(path);
    QVERIFY(resource.isValid());
    // The bundle must store this file without compression.
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                "<super-manifest version=\"2.0\">\r\n"
                                "  <app-manifest-list/>\r\n"
                                "  <board-manifest-list/>\r\n"
                                "  <middleware-manifest-list/>\r\n"
                                "</super-manifest>\r\n";
    // Checks the expected text itself: the resource must match byte for byte, CRLF line ends
    // included.
    QCOMPARE(expected.size(), 172);
    QCOMPARE(readFileBytes(path), expected);
}

QTEST_GUILESS_MAIN(TstLogger)
#include "tst_logger.moc"
