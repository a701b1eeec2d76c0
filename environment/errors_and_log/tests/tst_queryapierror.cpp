/*
 * Tests QueryAPIError and QueryAPIErrorList. It covers line formatting of messages, UTF-8 storage
 * in what(), and duplicate rejection by severity and exact message bytes. It also covers
 * self-appending, implicit sharing of copies, the hash index staying in step with plain vector
 * operations, severity counts, name lookup both ways, and delivery of a list through a queued
 * signal.
 */
#include "environment/errors_and_log/queryapierror.h"
#include "environment/errors_and_log/queryapierrorlist.h"

#include <QtTest>

using namespace tessaro::nbk::nbkqueryapi;

// Emits a list through a queued connection, as the environment's signals do.
class ListEmitter : public QObject
{
    Q_OBJECT
signals:
    // Takes the list by value, so a queued connection must copy it through the registered
    // metatype.
    void errorsReported(QueryAPIErrorList errors);
};

class TstQueryApiError : public QObject
{
    Q_OBJECT
private slots:
    void messageLines_data();
    void messageLines();
    void whatIsUtf8();
    void duplicates_data();
    void duplicates();
    void appendListOntoItself();
    void copiesAreIndependent();
    void duplicatesFollowTheVector();
    void counts();
    void typeNames_data();
    void typeNames();
    void queuedSignal();
};

void TstQueryApiError::messageLines_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("blank lines dropped") << 4 << "first\n\n   \nsecond" << QStringList {"ERROR:first", "ERROR:second"};
    QTest::newRow("indent kept") << 2 << "  indented" << QStringList {"INFO:  indented"};
    QTest::newRow("unknown severity") << 9 << "text" << QStringList {"INVALID:text"};
    // The line feed leaves an empty last part, which the blank test drops.
    QTest::newRow("trailing line feed") << 3 << "one\n" << QStringList {"WARNING:one"};
    // Only '\n' splits, so the '\r' stays on the first line.
    QTest::newRow("carriage return stays") << 5 << "a\r\nb" << QStringList {"FATAL:a\r", "FATAL:b"};
    QTest::newRow("empty") << 4 << "" << QStringList {};
    QTest::newRow("blank only") << 4 << " \t\n  " << QStringList {};
    QTest::newRow("non-latin text") << 1 << QString::fromUtf8("Pfad C:/Ärger/日本\nü")
                                    << QStringList {QString::fromUtf8("DEBUG:Pfad C:/Ärger/日本"),
                                                    QString::fromUtf8("DEBUG:ü")};
}

void TstQueryApiError::messageLines()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QStringList, lines);

    const QueryAPIError error(type, message);
    QCOMPARE(error.type(), type);
    QVERIFY(!error.hasLocation());
    QVERIFY(!error.hasLine());
    QCOMPARE(error.messageLines(), lines);
}

void TstQueryApiError::whatIsUtf8()
{
    // Characters outside any 8-bit code page survive the round trip.
    const QString message = QString::fromUtf8("Datei 'C:/Benutzer/Łukasz/日本.json' fehlt ✓");
    const QueryAPIError error(4, message);
    QCOMPARE(QByteArray(error.what()), message.toUtf8());
    QCOMPARE(QString::fromUtf8(error.what()), message);

    // Copy and move keep every field.
    QueryAPIError copy = error;
    QVERIFY(copy == error);
    QueryAPIError moved = std::move(copy);
    QCOMPARE(QString::fromUtf8(moved.what()), message);
    QCOMPARE(moved.type(), 4);
}

void TstQueryApiError::duplicates_data()
{
    QTest::addColumn<int>("secondType");
    QTest::addColumn<QString>("secondText");
    QTest::addColumn<bool>("allowDuplicates");
    QTest::addColumn<int>("size");

    // The first entry is always ERROR "boom"; only an exact match of severity and bytes counts as
    // a duplicate, so a case change is a new entry.
    QTest::newRow("same, no duplicates") << 4 << "boom" << false << 1;
    QTest::newRow("same, duplicates allowed") << 4 << "boom" << true << 2;
    QTest::newRow("other severity") << 3 << "boom" << false << 2;
    QTest::newRow("other text") << 4 << "boom!" << false << 2;
    QTest::newRow("case differs") << 4 << "Boom" << false << 2;
}

void TstQueryApiError::duplicates()
{
    QFETCH(int, secondType);
    QFETCH(QString, secondText);
    QFETCH(bool, allowDuplicates);
    QFETCH(int, size);

    QueryAPIErrorList list;
    list.append(QueryAPIError(4, "boom"), false);
    list.append(QueryAPIError(secondType, secondText), allowDuplicates);
    QCOMPARE(list.size(), size);
    QCOMPARE(QString::fromUtf8(list.first().what()), QString("boom")); // order kept
}

void TstQueryApiError::appendListOntoItself()
{
    QueryAPIErrorList list;
    list.append(QueryAPIError(4, "a"), false);
    list.append(QueryAPIError(2, "b"), false);
    // The list holds a, b, a.
    list.append(QueryAPIError(4, "a"), true); // an earlier duplicate by request

    QueryAPIErrorList same = list;
    // Every entry is already present, so nothing is added, the requested duplicate included.
    same.appendList(same, false);
    QCOMPARE(same, list);

    QueryAPIErrorList doubled = list;
    // appendList walks a copy taken first, so the three entries are added once each and the loop
    // ends at six.
    doubled.appendList(doubled, true);
    QCOMPARE(doubled.size(), 6);
    QVERIFY(doubled.mid(3) == list);

    QueryAPIErrorList other;
    other.append(QueryAPIError(2, "b"), false);
    other.append(QueryAPIError(5, "c"), false);
    QueryAPIErrorList merged = list;
    // "b" is already present and skipped; only "c" is added, giving four.
    merged.appendList(other, false);
    QCOMPARE(merged.size(), 4);
    QCOMPARE(merged.last().type(), 5);
}

void TstQueryApiError::copiesAreIndependent()
{
    QueryAPIErrorList original;
    original.append(QueryAPIError(4, "a"), false);
    QueryAPIErrorList copy = original;
    // The copy shares the vector until this append detaches it; clearing the original then leaves
    // the copy's two entries alone.
    copy.append(QueryAPIError(4, "b"), false);
    original.clear();
    QCOMPARE(copy.size(), 2);
    QVERIFY(original.isEmpty());
}

void TstQueryApiError::duplicatesFollowTheVector()
{
    // The duplicate test looks entries up by hash: whatever reached the list
    // through the vector's own operations counts as well.
    QueryAPIErrorList list;
    for (int i = 0; i < 3000; ++i)
        list.append(QueryAPIError(3, QString::number(i)), false);
    // All 3000 are duplicates in reverse order, each rejected through the index.
    for (int i = 2999; i >= 0; --i)
        list.append(QueryAPIError(3, QString::number(i)), false);
    QCOMPARE(list.size(), 3000);
    QCOMPARE(QString::fromUtf8(list.at(1234).what()), QStringLiteral("1234"));

    // Bypasses the index; the next append indexes it first and rejects the equal entry, leaving
    // 3001.
    list.QVector<QueryAPIError>::append(QueryAPIError(4, "direct"));
    list.append(QueryAPIError(4, "direct"), false);
    QCOMPARE(list.size(), 3001);
    // The shrink makes the index be rebuilt, so "direct" is gone and appended again, back to 3001.
    list.removeLast();
    list.append(QueryAPIError(4, "direct"), false);
    QCOMPARE(list.size(), 3001);

    QueryAPIErrorList copy = list;
    // Clearing shrinks the list, so its index is rebuilt and "7" is accepted once more.
    list.clear();
    list.append(QueryAPIError(3, "7"), false);
    QCOMPARE(list.size(), 1);
    // The copy keeps the old storage and its index, so "7" is still found there.
    copy.append(QueryAPIError(3, "7"), false);
    QCOMPARE(copy.size(), 3001);
    // Assignment takes the list's entries and index together; "7" is then rejected again, leaving
    // two.
    copy = list;
    copy.append(QueryAPIError(3, "8"), false);
    copy.append(QueryAPIError(3, "7"), false);
    QCOMPARE(copy.size(), 2);
}

void TstQueryApiError::counts()
{
    QueryAPIErrorList list;
    QCOMPARE(list.errorCount(), 0);
    // Each text is the list size at that moment, so no two entries are equal and all nine are
    // kept.
    for (int type : {0, 1, 2, 2, 3, 4, 4, 5, 9})
        list.append(QueryAPIError(type, QString::number(list.size())), false);
    QCOMPARE(list.countOfType(2), 2);
    QCOMPARE(list.countOfType(4), 2);
    QCOMPARE(list.countOfType(9), 1);
    QCOMPARE(list.countOfType(6), 0);
    // Two type 4 and one type 5 entries; type 9 counts under countOfType only.
    QCOMPARE(list.errorCount(), 3); // ERROR and FATAL only
}

void TstQueryApiError::typeNames_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fromName");

    QTest::newRow("0") << 0 << "NONE" << 0;
    QTest::newRow("1") << 1 << "DEBUG" << 1;
    QTest::newRow("2") << 2 << "INFO" << 2;
    QTest::newRow("3") << 3 << "WARNING" << 3;
    QTest::newRow("4") << 4 << "ERROR" << 4;
    QTest::newRow("5") << 5 << "FATAL" << 5;
    // Unknown values share the name "INVALID", which maps back to 0, not to 7 or -1.
    QTest::newRow("7") << 7 << "INVALID" << 0;
    QTest::newRow("-1") << -1 << "INVALID" << 0;
}

void TstQueryApiError::typeNames()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(int, fromName);

    QCOMPARE(QueryAPIError::typeName(type), name);
    QCOMPARE(QueryAPIError::typeFromName(name), fromName);
    QCOMPARE(QueryAPIError::typeFromName(name.toLower()), 0); // case-sensitive
}

void TstQueryApiError::queuedSignal()
{
    // Registration by name lets the queued connection copy the list argument.
    qRegisterMetaType<QueryAPIErrorList>("QueryAPIErrorList");
    ListEmitter emitter;
    QueryAPIErrorList received;
    connect(
        &emitter, &ListEmitter::errorsReported, this,
        [&received](const QueryAPIErrorList& errors) { received = errors; }, Qt::QueuedConnection);

    QueryAPIErrorList sent;
    sent.append(QueryAPIError(5, QString::fromUtf8("ünreadable")), false);
    emit emitter.errorsReported(sent);
    // A queued connection delivers only when the event loop runs.
    QVERIFY(received.isEmpty()); // not delivered before the event loop runs
    // Waits, processing events, until the lambda has received an equal list.
    QTRY_COMPARE(received, sent);
}

QTEST_GUILESS_MAIN(TstQueryApiError)
#include "tst_queryapierror.moc"
