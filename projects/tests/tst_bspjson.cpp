/*
 * Tests BspJson, which loads a BSP's JSON file into a variant map, reads typed values out of its
 * opt.props section, changes them through setters and saves the result. Each test writes its input
 * into a fresh temporary folder and loads it with a BspJson that reports into a QueryAPIErrorList.
 * It then compares the return values and the collected error texts. The tests pin down what
 * survives a failure: a missing or unopenable file leaves the loaded document in place, a refused
 * reader leaves its argument untouched, and a failed or refused save leaves the file on disk
 * unchanged.
 */
#include "projects/bspjson.h"

#include "assets/assetrequest.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/bspinstance.h"
#include "testsupport/environment/errortexts.h"
#include "testsupport/environment/filebytes.h"
#include "testsupport/environment/filesizelimit.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;

// Run by QtTest: each private slot is a test function, and a slot ending in _data supplies the
// rows that the slot of the same name fetches with QFETCH.
class tst_BspJson : public QObject
{
    Q_OBJECT

private slots:
    // Called before every test function, so each one starts in a new empty folder; replacing the
    // pointer destroys the previous QTemporaryDir, which removes its folder.
    void init();

    void load_data();
    void load();
    void missingFileKeepsTheDocument();
    void oversizedFileIsNotRead();
    void readers_data();
    void readers();
    void folderNamesStayInside_data();
    void folderNamesStayInside();
    void setDependenciesKeepsTheLaterCommit();
    void settersKeepEveryOtherKey();
    void settersFailOnABrokenSection();
    void saveFailures_data();
    void saveFailures();
    void saveStoppedByAFullDiskKeepsTheOldFile();
    void saveThroughLinks_data();
    void saveThroughLinks();

private:
    // Writes content to a file of that name inside the current temporary folder and returns its
    // full path.
    QString write(const QString& name, const QByteArray& content) const;
    // Replaced by init before each test; every path the tests build lies below it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_BspJson::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString tst_BspJson::write(const QString& name, const QByteArray& content) const
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // qFatal stops the whole run because QVERIFY only works in functions returning void; a short
    // write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void tst_BspJson::load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QString>("error"); // "%1": the path

    // Keys outside opt.props, such as "x", must come back through document() unchanged.
    QTest::newRow("object") << QByteArray(R"({"opt":{"props":{"deps_dir":"libs"}},"x":1})") << true << QString();
    QTest::newRow("empty object") << QByteArray("{}") << true << QString();
    QTest::newRow("not JSON") << QByteArray("{\"opt\": ") << false
                              << "ERROR:File %1 could not be parsed: unterminated object";
    // Zero bytes reach the JSON parser and fail there, not as a missing or unopenable file.
    QTest::newRow("empty file") << QByteArray() << false << "ERROR:File %1 could not be parsed: illegal value";
    // Valid JSON that is not an object is a format error, not a parse error.
    QTest::newRow("array") << QByteArray("[1, 2]") << false << "ERROR:File %1 did not have the expected format.";
    // Refused before Qt's parser, which would keep one value and leak the other.
    QTest::newRow("repeated member") << QByteArray(R"({"opt":{"props":{"chips":{}, "chips":{"mcu":"x"}}}})") << false
                                     << "ERROR:File %1 could not be parsed: duplicate member 'opt.props.chips'";
}

// Writes each row's content to props.json and checks the result, the path, the errors and the
// document; path() is set even when loading fails.
void tst_BspJson::load()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    QFETCH(QString, error);

    const QString path = write(QStringLiteral("props.json"), content);
    QueryAPIErrorList errors;
    BspJson json(&errors);
    QCOMPARE(json.load(path), loaded);
    QCOMPARE(json.path(), path);
    // Rows with an empty error expect no entry at all; otherwise the single text gets the file's
    // path substituted for %1.
    QCOMPARE(typedErrorTexts(errors), error.isEmpty() ? QStringList() : QStringList {error.arg(path)});
    // document() is a QVariantMap, so it is turned back into a JSON object and compared with Qt's
    // own parse of the same bytes.
    if (loaded)
        QCOMPARE(QJsonObject::fromVariantMap(json.document()), QJsonDocument::fromJson(content).object());
    else
        QVERIFY(json.document().isEmpty());
}

// A path that does not exist is no error: load returns true and keeps whatever document it had. A
// folder or a FIFO fails, and the document is kept as well.
void tst_BspJson::missingFileKeepsTheDocument()
{
    QueryAPIErrorList errors;
    BspJson json(&errors);
    QString deps;
    // Nothing has been loaded yet, so depsDir falls back to "deps".
    QVERIFY(json.load(m_dir->filePath(QStringLiteral("nothing.json"))));
    QVERIFY(json.depsDir(deps));
    QCOMPARE(deps, QStringLiteral("deps"));

    QVERIFY(json.load(write(QStringLiteral("a.json"), R"({"opt":{"props":{"deps_dir":"libs"}}})")));
    const QString missing = m_dir->filePath(QStringLiteral("gone.json"));
    // The missing path becomes path(), but deps_dir still reads "libs" from the document loaded
    // before.
    QVERIFY(json.load(missing));
    QCOMPARE(json.path(), missing);
    QVERIFY(json.depsDir(deps));
    QCOMPARE(deps, QStringLiteral("libs"));

    // Only regular files are read: a folder or a FIFO is a file that does not open.
    const QString folder = m_dir->filePath(QStringLiteral("folder.json"));
    QVERIFY(QDir().mkpath(folder));
    const QString fifo = m_dir->filePath(QStringLiteral("fifo.json"));
    // mkfifo creates a named pipe; opened for reading it would wait for a writer, and no test
    // provides one.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(!json.load(folder));
    QVERIFY(!json.load(fifo));
    QCOMPARE(typedErrorTexts(errors),
             QStringList({QStringLiteral("ERROR:File %1 could not be opened.").arg(folder),
                          QStringLiteral("ERROR:File %1 could not be opened.").arg(fifo)}));
    // Neither failed load cleared the document loaded from a.json.
    QVERIFY(json.depsDir(deps));
    QCOMPARE(deps, QStringLiteral("libs"));
}

// A file over the size limit is refused by its size, and the document loaded before stays.
void tst_BspJson::oversizedFileIsNotRead()
{
    QueryAPIErrorList errors;
    BspJson json(&errors);
    // A good document is loaded first, to show that the refused file does not replace it.
    QVERIFY(json.load(write(QStringLiteral("a.json"), R"({"opt":{"props":{"deps_dir":"libs"}}})")));
    // Sparse: nothing of it is on disk, and nothing of it is read.
    const QString folder = m_dir->filePath(QStringLiteral("TARGET_BIG"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/props.json");
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly));
    // 1900 MiB is 1900 × 1024 × 1024 = 1,992,294,400 bytes, computed in qint64. That is far above
    // the limit of 16,777,216 bytes (16 MiB) named in the expected error.
    QVERIFY(big.resize(qint64(1900) * 1024 * 1024));
    big.close();
    const QString tooLarge = QStringLiteral("ERROR:File %1 is larger than 16777216 bytes.").arg(path);

    // Refused by size alone; depsDir below still reads "libs".
    QVERIFY(!json.load(path));
    QCOMPARE(typedErrorTexts(errors), QStringList {tooLarge});
    QString deps;
    QVERIFY(json.depsDir(deps));
    QCOMPARE(deps, QStringLiteral("libs"));

    // A BSP found on disk reads it the same way.
    errors.clear();
    QVERIFY(!BspInstance::fromDirectory(&errors, QDir(folder)));
    QCOMPARE(typedErrorTexts(errors), QStringList {tooLarge});
}

// Each row gives a file and what the four readers leave in arguments preset to "keep"; the depsDir
// column holds the final string itself.
void tst_BspJson::readers_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("capabilities"); // "|"-joined, "-" when left as it was
    QTest::addColumn<QString>("chips"); // JSON of the map, "-" when left as it was
    QTest::addColumn<QString>("depsDir");
    QTest::addColumn<QString>("ignoreDirs");
    QTest::addColumn<QStringList>("errors"); // section names, in reader order

    // With opt missing the readers succeed: depsDir gives its default "deps", and the other three
    // leave their arguments untouched.
    QTest::newRow("absent section") << QByteArray("{}") << "-"
                                    << "-"
                                    << "deps"
                                    << "-" << QStringList();
    QTest::newRow("absent props") << QByteArray(R"({"opt":{}})") << "-"
                                  << "-"
                                  << "deps"
                                  << "-" << QStringList();
    QTest::newRow("all set") << QByteArray(
        R"({"opt":{"props":{"capabilities":["a","b"],"chips":{"mcu":"M"},"deps_dir":"libs",
                      "ignore_dirs":["x"]}}})")
                             << "a|b"
                             << R"({"mcu":"M"})"
                             << "libs"
                             << "x" << QStringList();
    // A plain string stands for a list of one, for capabilities and ignore_dirs alike.
    QTest::newRow("one string is a one-element list")
        << QByteArray(R"({"opt":{"props":{"capabilities":"solo","ignore_dirs":"docs"}}})") << "solo"
        << "-"
        << "deps"
        << "docs" << QStringList();
    // Each mistyped key fails only its own reader, which reports its key and leaves its argument
    // as preset.
    QTest::newRow("wrong types") << QByteArray(
        R"({"opt":{"props":{"capabilities":3,"chips":"M","deps_dir":[1],"ignore_dirs":{}}}})")
                                 << "-"
                                 << "-"
                                 << "keep"
                                 << "-" << QStringList {"capabilities", "chips", "deps_dir", "ignore_dirs"};
    // A broken opt fails all four readers, yet the expected list holds a single entry for opt.
    QTest::newRow("opt is a string") << QByteArray(R"({"opt":"x"})") << "-"
                                     << "-"
                                     << "keep"
                                     << "-" << QStringList {"opt"};
    QTest::newRow("props is a number") << QByteArray(R"({"opt":{"props":7}})") << "-"
                                       << "-"
                                       << "keep"
                                       << "-" << QStringList {"props"};
}

// Runs all four readers on one loaded file; the "keep" presets tell an argument left alone from
// one that was overwritten or cleared.
void tst_BspJson::readers()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, capabilities);
    QFETCH(QString, chips);
    QFETCH(QString, depsDir);
    QFETCH(QString, ignoreDirs);
    QFETCH(QStringList, errors);

    const QString path = write(QStringLiteral("props.json"), content);
    QueryAPIErrorList list;
    BspJson json(&list);
    QVERIFY(json.load(path));

    const QStringList keep {QStringLiteral("keep")};
    QStringList caps = keep;
    QVariantMap chipMap {{QStringLiteral("keep"), 1}};
    QString deps = QStringLiteral("keep");
    QStringList ignore = keep;
    const bool capsOk = json.capabilities(caps);
    const bool chipsOk = json.chips(chipMap);
    const bool depsOk = json.depsDir(deps);
    const bool ignoreOk = json.ignoreDirs(ignore);

    // For "a|b" the split gives {"a", "b"}.
    QCOMPARE(caps, capabilities == QLatin1String("-") ? keep : capabilities.split(QLatin1Char('|')));
    const QVariantMap expectedChips = chips == QLatin1String("-")
        ? QVariantMap {{QStringLiteral("keep"), 1}}
        : QJsonDocument::fromJson(chips.toUtf8()).object().toVariantMap();
    QCOMPARE(chipMap, expectedChips);
    QCOMPARE(deps, depsDir);
    QCOMPARE(ignore, ignoreDirs == QLatin1String("-") ? keep : QStringList {ignoreDirs});
    QStringList expected;
    for (const QString& key : errors)
        expected << QStringLiteral("ERROR:File %1 did not have a properly-formatted %2 section.").arg(path, key);
    QCOMPARE(typedErrorTexts(list), expected);
    // A reader is true exactly when it added nothing.
    const bool sectionBroken = errors.contains(QLatin1String("opt")) || errors.contains(QLatin1String("props"));
    // Each reader's expected return is derived from the error column.
    QCOMPARE(capsOk, !sectionBroken && !errors.contains(QLatin1String("capabilities")));
    QCOMPARE(chipsOk, !sectionBroken && !errors.contains(QLatin1String("chips")));
    QCOMPARE(depsOk, !sectionBroken && !errors.contains(QLatin1String("deps_dir")));
    QCOMPARE(ignoreOk, !sectionBroken && !errors.contains(QLatin1String("ignore_dirs")));
}

// Names that normalise to a path below the BSP folder are accepted: "a/../b" ends in b, while
// "a/../../x" climbs above it. A backslash counts as a separator and a drive letter as absolute.
// "." is refused too, though it does not lead outside.
void tst_BspJson::folderNamesStayInside_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("deps") << "deps" << true;
    QTest::newRow("a/b") << "a/b" << true;
    QTest::newRow("a/../b") << "a/../b" << true;
    QTest::newRow("../x") << "../x" << false;
    QTest::newRow("a/../../x") << "a/../../x" << false;
    QTest::newRow("..\\x") << "..\\x" << false;
    QTest::newRow("/abs") << "/abs" << false;
    QTest::newRow("C:/x") << "C:/x" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow(".") << "." << false;
}

// Both readers get the same name, and ignore_dirs also holds a harmless "docs".
void tst_BspJson::folderNamesStayInside()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);

    // The folder is made and written into: it must lie inside the BSP.
    const QJsonObject props {{"deps_dir", name}, {"ignore_dirs", QJsonArray {"docs", name}}};
    const QString path = write(QStringLiteral("props.json"),
                               QJsonDocument(QJsonObject {{"opt", QJsonObject {{"props", props}}}}).toJson());
    QueryAPIErrorList errors;
    BspJson json(&errors);
    QVERIFY(json.load(path));
    QString deps = QStringLiteral("keep");
    QStringList ignore {QStringLiteral("keep")};
    QCOMPARE(json.depsDir(deps), accepted);
    QCOMPARE(json.ignoreDirs(ignore), accepted);
    QCOMPARE(deps, accepted ? name : QStringLiteral("keep"));
    // One bad entry refuses the whole list: ignore stays {"keep"}, not {"docs"}.
    QCOMPARE(ignore, accepted ? QStringList({"docs", name}) : QStringList {"keep"});
    QCOMPARE(typedErrorTexts(errors),
             accepted ? QStringList()
                      : QStringList({QStringLiteral("ERROR:File %1 did not have a properly-formatted deps_dir section.")
                                         .arg(path),
                                     QStringLiteral("ERROR:File %1 did not have a properly-formatted ignore_dirs "
                                                    "section.")
                                         .arg(path)}));
}

// setDependencies writes a name-to-commit map under opt.props.dependencies.
void tst_BspJson::setDependenciesKeepsTheLaterCommit()
{
    const QString path = write(QStringLiteral("props.json"), R"({"opt":{"props":{"dependencies":{"old":"1"}}}})");
    QueryAPIErrorList errors;
    BspJson json(&errors);
    QVERIFY(json.load(path));
    // Builds a request whose name is also its key in the written map; the host under .invalid is
    // reserved and never resolves.
    const auto request = [](const QString& name, const QString& commit) {
        return std::make_shared<const AssetRequest>(QUrl(QStringLiteral("https://h.invalid/x/") + name + ".git"),
                                                    commit, name, LocationLocal, name, false);
    };
    // lib-a appears twice; the later request's commit, release-v2.0.0, wins, and lib-b stays
    // beside it.
    QVERIFY(json.setDependencies({request("lib-a", "release-v1.0.0"), request("lib-b", "main"),
                                  request("lib-a", "release-v2.0.0")}));
    QVariantMap props;
    QVERIFY(json.props(props));
    // The map is replaced as a whole: the "old" entry from the file is gone.
    QCOMPARE(props.value("dependencies").toMap(),
             QVariantMap({{"lib-a", "release-v2.0.0"}, {"lib-b", "main"}}));
    QVERIFY(errors.isEmpty());
}

// Setters change only their own keys below opt.props; the file must keep core, opt.other, the null
// zeta and deps_dir.
void tst_BspJson::settersKeepEveryOtherKey()
{
    const QByteArray original = R"({"core":{"id":"bsp"},"opt":{"other":[1,2],"props":{"deps_dir":"libs",
        "capabilities":["old"]}},"zeta":null})";
    const QString path = write(QStringLiteral("props.json"), original);
    QueryAPIErrorList errors;
    BspJson json(&errors);
    QVERIFY(json.load(path));
    QVERIFY(json.setMinTools(QStringLiteral("3.1")));
    QVERIFY(json.setCapabilities({QStringLiteral("bsp_gen4"), QStringLiteral("led")}));
    QVERIFY(json.setChips({{QStringLiteral("mcu"), QStringLiteral("M1")}}));
    // setTemplate stores an object holding id and version, as the expected value below shows.
    QVERIFY(json.setTemplate(QStringLiteral("tpl"), QStringLiteral("release-v1.0.0")));
    QVERIFY(json.save());
    QVERIFY(errors.isEmpty());

    // QJsonObject holds nested values by value, so each nested object is edited as a copy and
    // inserted back into its parent, innermost first.
    QJsonObject expected = QJsonDocument::fromJson(original).object();
    QJsonObject opt = expected.value(QStringLiteral("opt")).toObject();
    QJsonObject props = opt.value(QStringLiteral("props")).toObject();
    props.insert(QStringLiteral("min_tools"), QStringLiteral("3.1"));
    props.insert(QStringLiteral("capabilities"), QJsonArray {QStringLiteral("bsp_gen4"), QStringLiteral("led")});
    props.insert(QStringLiteral("chips"), QJsonObject {{QStringLiteral("mcu"), QStringLiteral("M1")}});
    props.insert(QStringLiteral("template"),
                 QJsonObject {{QStringLiteral("id"), QStringLiteral("tpl")},
                              {QStringLiteral("version"), QStringLiteral("release-v1.0.0")}});
    opt.insert(QStringLiteral("props"), props);
    expected.insert(QStringLiteral("opt"), opt);
    const QByteArray written = readFileBytes(path);
    QCOMPARE(QJsonDocument::fromJson(written).object(), expected);
    // The indented form with keys in sorted order.
    QCOMPARE(written, QJsonDocument(expected).toJson(QJsonDocument::Indented));
}

// With opt a string, each setter refuses instead of replacing opt with an object.
void tst_BspJson::settersFailOnABrokenSection()
{
    const QString path = write(QStringLiteral("props.json"), R"({"opt":"x"})");
    QueryAPIErrorList errors;
    BspJson json(&errors);
    QVERIFY(json.load(path));
    const QVariantMap before = json.document();
    QVERIFY(!json.setMinTools(QStringLiteral("3.1")));
    QVERIFY(!json.setCapabilities({QStringLiteral("a")}));
    QVERIFY(!json.setChips({}));
    QVERIFY(!json.setTemplate(QStringLiteral("t"), QStringLiteral("v")));
    // Four failed setters leave the document unchanged and the error list holds one entry.
    QCOMPARE(json.document(), before);
    QCOMPARE(typedErrorTexts(errors),
             QStringList {QStringLiteral("ERROR:File %1 did not have a properly-formatted opt section.").arg(path)});
}

// Both rows fail when the file is opened for writing.
void tst_BspJson::saveFailures_data()
{
    QTest::addColumn<QString>("target"); // below the temporary folder
    QTest::addColumn<QString>("error");

    // No parent folder exists, and save is expected to fail rather than create it.
    QTest::newRow("missing folder") << "no/such/props.json"
                                    << "ERROR:File %1 could not be opened for writing.";
    QTest::newRow("a folder in its place") << "props.json"
                                           << "ERROR:File %1 could not be opened for writing.";
}

// Loading a missing file succeeds and loading a folder fails, so the expected result follows
// isDir. The errors are cleared afterwards, so that only the error from save counts.
void tst_BspJson::saveFailures()
{
    QFETCH(QString, target);
    QFETCH(QString, error);

    const QString path = m_dir->filePath(target);
    if (target == QLatin1String("props.json"))
        QVERIFY(QDir().mkpath(path));
    QueryAPIErrorList errors;
    BspJson json(&errors);
    QVERIFY(json.load(path) == !QFileInfo(path).isDir());
    errors.clear();
    QVERIFY(!json.save());
    QCOMPARE(typedErrorTexts(errors), QStringList {error.arg(path)});
}

// A write stopped partway keeps the old bytes and leaves no other file beside props.json.
void tst_BspJson::saveStoppedByAFullDiskKeepsTheOldFile()
{
    const QByteArray original = R"({"opt":{"props":{"deps_dir":"libs"}}})";
    const QString path = write(QStringLiteral("props.json"), original);
    QueryAPIErrorList errors;
    BspJson json(&errors);
    QVERIFY(json.load(path));
    // 2000 copies of "capability" make the JSON far longer than the 1024-byte limit below;
    // duplicates are accepted.
    QVERIFY(json.setCapabilities(QVector<QString>(2000, QStringLiteral("capability")).toList()));
    {
        // The limit holds only inside this block, so the reads after it are not affected.
        const FileSizeLimit limit(1024);
        QVERIFY(!json.save());
    }
    QCOMPARE(errors.size(), 1);
    // Only the fixed start of this message is compared, through what(); the rest follows the
    // failed write.
    QVERIFY2(
        QString::fromUtf8(errors.first().what()).startsWith(QStringLiteral("Writing JSON to %1 failed: ").arg(path)),
        errors.first().what());
    QCOMPARE(readFileBytes(path), original);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList {QStringLiteral("props.json")});
}

void tst_BspJson::saveThroughLinks_data()
{
    QTest::addColumn<QString>("link"); // what "bsp/props.json" (or, for "folder:", "bsp") links to
    QTest::addColumn<bool>("saved");

    // A fetched BSP keeps its links: none of them chooses a file outside to rewrite.
    QTest::newRow("to a file outside") << "../outside.json" << false;
    QTest::newRow("through a folder outside") << "../elsewhere/props.json" << false;
    QTest::newRow("to a file beside it") << "real.json" << true;
    // "folder:" makes kit, a link to the folder elsewhere, serve as the BSP folder, so props.json
    // there is a plain file inside a linked folder.
    QTest::newRow("the BSP folder a link") << "folder:elsewhere" << true;
}

void tst_BspJson::saveThroughLinks()
{
    QFETCH(QString, link);
    QFETCH(bool, saved);

    const QByteArray original = R"({"opt":{"props":{"capabilities":["old"]}}})";
    const QString outside = write(QStringLiteral("outside.json"), original);
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("elsewhere"))));
    const QString elsewhere = write(QStringLiteral("elsewhere/props.json"), original);
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("bsp"))));
    const QString real = write(QStringLiteral("bsp/real.json"), original);
    QString path = m_dir->filePath(QStringLiteral("bsp/props.json"));
    // mid(7) drops the seven characters of "folder:"; a relative link target resolves from the
    // folder holding the link, here the temporary folder.
    if (link.startsWith(QLatin1String("folder:"))) {
        QVERIFY(QFile::link(link.mid(7), m_dir->filePath(QStringLiteral("kit"))));
        path = m_dir->filePath(QStringLiteral("kit/props.json"));
    } else {
        // From bsp/, "../outside.json" names the outside.json written above.
        QVERIFY(QFile::link(link, path));
    }

    QueryAPIErrorList errors;
    BspJson json(&errors);
    // Loading follows every link; only save checks where the file lies.
    QVERIFY(json.load(path));
    QVERIFY(json.setCapabilities({QStringLiteral("new")}));
    QCOMPARE(json.save(), saved);
    QCOMPARE(typedErrorTexts(errors),
             saved ? QStringList() : QStringList {QStringLiteral("ERROR:File %1 is not in the BSP.").arg(path)});
    QCOMPARE(readFileBytes(outside), original);
    // Saved through a link inside: the file it names is replaced, the link stays.
    const QString target = link == QLatin1String("real.json") ? real : elsewhere;
    QCOMPARE(readFileBytes(target) == original, !saved);
    // In the folder row the path is a plain file inside the linked folder, so it is no symlink.
    QVERIFY(QFileInfo(path).isSymLink() || link.startsWith(QLatin1String("folder:")));
}

QTEST_GUILESS_MAIN(tst_BspJson)
#include "tst_bspjson.moc"
