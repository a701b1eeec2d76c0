// The pure parts of asking make and reading its caches: answer lines, the
// command line, the protocol check, include lines, ".vxignore" lines, and
// the cache's freshness and use.

#include "environment/applications/appenvironment.h"
#include "environment/applications/appprojectdataset.h"
#include "environment/applications/ignorefile.h"
#include "environment/applications/makeanswer.h"
#include "testsupport/environment/boundedcall.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaro::nbk::nbkqueryapi;

// Each test calls the parsing and cache functions directly, with no environment around them. m_dir
// holds the makefile, FIFO and cache files that the filesystem tests write.
class tst_MakeAnswer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void answerLine_data();
    void answerLine();
    void laterLineWins();
    void largeAnswerIsLinear();
    void commandLine_data();
    void commandLine();
    void protocol_data();
    void protocol();
    void includeLines_data();
    void includeLines();
    void dependenciesFollowIncludes();
    void includedFifoIsNotRead();
    void cacheFreshness();
    void cacheUse_data();
    void cacheUse();
    void ignoreLine_data();
    void ignoreLine();
    void answerPredicates();
    void crashersReplay();

private:
    QTemporaryDir m_dir;
};

void tst_MakeAnswer::initTestCase()
{
    // The name tables are set up once, before any test fills an AppProjectDataSet.
    AppProjectDataSet::initNameTables();
    QVERIFY(m_dir.isValid());
}

void tst_MakeAnswer::answerLine_data()
{
    QTest::addColumn<QString>("line");
    // "-" marks rows where no variable is expected, and then the value column is unused.
    QTest::addColumn<QString>("name"); // "-" no variable
    QTest::addColumn<QString>("value");
    QTest::newRow("plain") << "NBK_DEVICE=XYZ100" << "NBK_DEVICE" << "XYZ100";
    QTest::newRow("value trimmed") << "NBK_DEVICE= XYZ100 " << "NBK_DEVICE" << "XYZ100";
    QTest::newRow("blank before equals") << "  NBK_DEVICE = XYZ100 " << "-" << "";
    QTest::newRow("make progress") << "make[1]: Entering directory '/a/b'" << "-" << "";
    // The name is the run of letters, digits and underscores just before the first '=' that
    // touches one, and the value is everything after it. So "A_1=x=y" gives A_1 and "x=y".
    QTest::newRow("name after text") << "info: A_1=x=y" << "A_1" << "x=y";
    // "a =" has a blank before its '=', so the first match is "C=d".
    QTest::newRow("first touching equals") << "a = b C=d" << "C" << "d";
    QTest::newRow("empty value") << "NBK_SEARCH=" << "NBK_SEARCH" << "";
    QTest::newRow("leading equals") << "=x" << "-" << "";
    // The value is trimmed, which also removes the trailing carriage return left by CRLF output.
    QTest::newRow("carriage return") << "N=v\r" << "N" << "v";
    QTest::newRow("non-ASCII name character") << "NBKé=1" << "-" << "";
    QTest::newRow("name is the run before") << "x.NAME=1" << "NAME" << "1";
}

void tst_MakeAnswer::answerLine()
{
    QFETCH(QString, line);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QString parsedName;
    QString parsedValue;
    const bool found = parseAnswerLine(line, parsedName, parsedValue);
    QCOMPARE(found, name != QLatin1String("-"));
    if (found) {
        QCOMPARE(parsedName, name);
        QCOMPARE(parsedValue, value);
    }
    // The same as the pattern the answer is defined by.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("([A-Za-z0-9_]+)=(.*)")).match(line);
    QCOMPARE(match.hasMatch(), found);
    if (found)
        QCOMPARE(match.captured(1), parsedName);
}

void tst_MakeAnswer::laterLineWins()
{
    // Lines without a variable are skipped, and a later line for the same name replaces the
    // earlier value.
    const QMap<QString, QString> answer = parseMakeAnswer({"A=1", "noise", "B=2", "A=3"});
    QCOMPARE(answer, (QMap<QString, QString> {{"A", "3"}, {"B", "2"}}));
}

void tst_MakeAnswer::largeAnswerIsLinear()
{
    // 10 MB without any "=": each position starts a long run of name
    // characters, which a backtracking search would scan again and again.
    const QString line(10 * 1000 * 1000, QLatin1Char('a'));
    // returnsWithin fails the test if parsing takes longer than 30 seconds.
    QVERIFY(sentreltest::returnsWithin(30000, [&] {
        QString name;
        QString value;
        parseAnswerLine(line, name, value);
    }));
    QStringList lines;
    // i % 50 gives 50 distinct names, each written 4000 times, so the map ends with 50 entries.
    for (int i = 0; i < 200000; ++i)
        lines << QStringLiteral("NBK_VAR_%1=value %1 of a long answer").arg(i % 50);
    const QMap<QString, QString> answer = parseMakeAnswer(lines);
    QCOMPARE(answer.size(), 50);
}

void tst_MakeAnswer::commandLine_data()
{
    QTest::addColumn<QVariantMap>("overrides");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("refused");
    // Every argument list starts with these three words, in this order.
    const QStringList base {"get_app_info", "VX_PROTOCOL=2", "NBK_QUERY=1"};
    QTest::newRow("none") << QVariantMap() << base << QString();
    QTest::newRow("toolchain") << QVariantMap {{"NBK_TOOLCHAIN", "GCC_ARM"}} << base + QStringList {"TOOLCHAIN=GCC_ARM"}
                               << QString();
    // TOOLCHAIN comes before TARGET even though the QMap orders NBK_TARGET first, so the order
    // comes from makeArguments itself.
    QTest::newRow("both, toolchain first")
        << QVariantMap {{"NBK_TARGET", "APP_KIT_1"}, {"NBK_TOOLCHAIN", "GCC_ARM"}}
        << base + QStringList {"TOOLCHAIN=GCC_ARM", "TARGET=APP_KIT_1"} << QString();
    // NBK_TOOLS_DIR is an override but adds no make argument.
    QTest::newRow("tools folder is no argument") << QVariantMap {{"NBK_TOOLS_DIR", "C:/t"}} << base << QString();
    // A value with ';' and blanks stays one argument and is not split.
    QTest::newRow("shell text is one word") << QVariantMap {{"NBK_TARGET", "x; touch pwned"}}
                                            << base + QStringList {"TARGET=x; touch pwned"} << QString();
    // A value containing '$' makes the whole list empty and reports the key it was found under.
    QTest::newRow("dollar refused") << QVariantMap {{"NBK_TOOLCHAIN", "$(shell id)"}} << QStringList()
                                    << "NBK_TOOLCHAIN";
}

void tst_MakeAnswer::commandLine()
{
    QFETCH(QVariantMap, overrides);
    QFETCH(QStringList, arguments);
    QFETCH(QString, refused);
    QMap<QString, QString> map;
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        map.insert(it.key(), it.value().toString());
    QString actualRefused;
    QCOMPARE(makeArguments(map, &actualRefused), arguments);
    QCOMPARE(actualRefused, refused);
    if (!arguments.isEmpty()) {
        // With -c, the word after the command string becomes $0 and the make arguments become $1
        // onward. "$@" then passes each of them to make as one word, and --norc and --noprofile
        // keep startup files from running first.
        QCOMPARE(makeShellArguments(arguments),
                 QStringList({"--norc", "--noprofile", "-c", "make \"$@\"", "make"}) + arguments);
    }
}

void tst_MakeAnswer::protocol_data()
{
    QTest::addColumn<QVariantMap>("answer");
    QTest::addColumn<QString>("error");
    // An answer without NBK_TYPE is not checked for NBK_QUERY at all.
    QTest::newRow("untyped") << QVariantMap {{"TARGET_DEVICE", "X"}} << QString();
    QTest::newRow("no query") << QVariantMap {{"NBK_TYPE", "PROJECT"}}
                              << "project data set does not include NBK_QUERY which is a required value for version "
                                 "3.0 and beyond projects.";
    QTest::newRow("not an integer") << QVariantMap {{"NBK_TYPE", "PROJECT"}, {"NBK_QUERY", "one"}}
                                    << "project data set includes NBK_QUERY but it is not an integer values - this "
                                       "is invalid";
    QTest::newRow("version 2") << QVariantMap {{"NBK_TYPE", "APPLICATION"}, {"NBK_QUERY", "2"}}
                               << "project data set includes NBK_QUERY version 2 which is not supported";
    // Only version 1 of the query protocol passes for typed answers.
    QTest::newRow("version 1") << QVariantMap {{"NBK_TYPE", "COMBINED"}, {"NBK_QUERY", "1"}} << QString();
}

void tst_MakeAnswer::protocol()
{
    QFETCH(QVariantMap, answer);
    QFETCH(QString, error);
    AppProjectDataSet set;
    for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
        set.set(it.key(), it.value().toString());
    QCOMPARE(protocolError(set), error);
}

void tst_MakeAnswer::includeLines_data()
{
    QTest::addColumn<QString>("text");
    // Expected paths are absolute and cleaned, worked out from the makefile folder "/m".
    QTest::addColumn<QStringList>("paths"); // relative to /m
    // "../common.mk" from /m cleans to /common.mk.
    QTest::newRow("include") << "include ../common.mk" << QStringList {"/common.mk"};
    QTest::newRow("dash include, padded") << "   -include   local.mk  " << QStringList {"/m/local.mk"};
    // Lines that contain a make variable are skipped.
    QTest::newRow("variable not followed") << "include $(TOOLS)/x.mk\n-include $(A)" << QStringList();
    // The rest of the line is taken as one path, blanks included.
    QTest::newRow("several names are one path") << "include a.mk b.mk" << QStringList {"/m/a.mk b.mk"};
    // The keyword is matched as a prefix, so "include_dirs = x" yields the path "_dirs = x" joined
    // onto /m.
    QTest::newRow("include_dirs yields a missing path") << "include_dirs = x" << QStringList {"/m/_dirs = x"};
    QTest::newRow("cleaned") << "include sub/../self.mk" << QStringList {"/m/self.mk"};
    // A leading '/' is still joined under the makefile folder.
    QTest::newRow("absolute is not followed") << "include /etc/x.mk" << QStringList {"/m/etc/x.mk"};
    // Comment lines are skipped, while a tab-indented include still counts.
    QTest::newRow("other lines") << "A = 1\n# include x.mk\n\tinclude y.mk" << QStringList {"/m/y.mk"};
}

void tst_MakeAnswer::includeLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, paths);
    QCOMPARE(includedMakefilePaths(QStringLiteral("/m"), text), paths);
}

void tst_MakeAnswer::dependenciesFollowIncludes()
{
    // The walk starts from the Makefile in the cache file's folder and follows includes from
    // there.
    const QString app = m_dir.path() + QStringLiteral("/deps");
    QDir().mkpath(app + "/proj");
    QDir().mkpath(app + "/proj/bsps/TARGET_A");
    QDir().mkpath(app + "/proj/bsps/OTHER");
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // common.mk is given as relative to its own folder, so it points back at proj/Makefile and
    // closes a loop.
    write(app + "/common.mk", "include proj/Makefile\n"); // back to the start: a loop
    write(app + "/proj/Makefile", "include ../common.mk\ninclude Makefile\n-include missing.mk\n");
    write(app + "/proj/bsps/TARGET_A/bsp.mk", "");
    write(app + "/proj/bsps/OTHER/bsp.mk", "");
    // proj/loop links to proj itself, so "loop/self.mk" resolves to self.mk again.
    QVERIFY(QFile::link(app + "/proj", app + "/proj/loop"));
    write(app + "/proj/self.mk", "include loop/self.mk\n");
    // This rewrite replaces the earlier Makefile, so missing.mk is no longer included.
    write(app + "/proj/Makefile", "include ../common.mk\ninclude Makefile\ninclude self.mk\n");

    // Each file appears once despite the loop, the self-include and the symbolic link, and only
    // TARGET_A's bsp.mk is listed, not OTHER's.
    QCOMPARE(AppEnvironment::makefileDependencies(app + "/proj/.nbkqueryapi"),
             (QStringList {app + "/proj/Makefile", app + "/proj/bsps/TARGET_A/bsp.mk", app + "/common.mk",
                           app + "/proj/self.mk"}));
}

void tst_MakeAnswer::includedFifoIsNotRead()
{
    const QString folder = m_dir.path() + QStringLiteral("/fifo");
    QDir().mkpath(folder);
    // Opening a FIFO for reading blocks until something writes to it, so reading pipe.mk's text
    // would hang.
    QVERIFY(::mkfifo(QFile::encodeName(folder + "/pipe.mk").constData(), 0600) == 0);
    QFile makefile(folder + "/Makefile");
    QVERIFY(makefile.open(QIODevice::WriteOnly));
    makefile.write("include pipe.mk\n");
    makefile.close();
    // Both calls must return within 10 seconds even though pipe.mk is a FIFO.
    QVERIFY(sentreltest::returnsWithin(10000, [&] {
        AppEnvironment::makefileDependencies(folder + "/.nbkqueryapi");
        AppEnvironment::includedMakefiles(folder + "/pipe.mk");
    }));
    // The FIFO is not listed, leaving only the Makefile.
    QCOMPARE(AppEnvironment::makefileDependencies(folder + "/.nbkqueryapi"), QStringList {folder + "/Makefile"});
}

void tst_MakeAnswer::cacheFreshness()
{
    const QString folder = m_dir.path() + QStringLiteral("/fresh");
    QDir().mkpath(folder + "/proj");
    const auto write = [](const QString& path, const QByteArray& text, const QDateTime& time) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        QVERIFY(file.flush()); // a later flush would set the time again
        QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QString cache = folder + "/proj/.nbkqueryapi";
    // A cache file that does not exist is never fresh.
    QVERIFY(!AppEnvironment::isCacheFresh(cache, {}));
    write(folder + "/common.mk", "", hourAgo);
    write(folder + "/proj/Makefile", "include ../common.mk\n", hourAgo);
    // The cache is dated one minute after both makefiles, so it counts as fresh.
    write(cache, "", hourAgo.addSecs(60));
    const QStringList makefiles = AppEnvironment::makefileDependencies(cache);
    QCOMPARE(makefiles.size(), 2);
    QVERIFY(AppEnvironment::isCacheFresh(cache, makefiles));

    // Once common.mk is dated after the cache, the cache is stale.
    write(folder + "/common.mk", "", hourAgo.addSecs(120)); // touched after the cache
    QVERIFY(!AppEnvironment::isCacheFresh(cache, makefiles));
    // Even with the cache dated later still, a makefile dated in the future keeps the cache from
    // counting as fresh.
    write(folder + "/common.mk", "", QDateTime::currentDateTimeUtc().addSecs(3600)); // dated in the future
    write(cache, "", QDateTime::currentDateTimeUtc().addSecs(7200));
    QVERIFY(!AppEnvironment::isCacheFresh(cache, makefiles));
}

void tst_MakeAnswer::cacheUse_data()
{
    QTest::addColumn<QVariantMap>("cached");
    QTest::addColumn<QVariantMap>("overrides");
    QTest::addColumn<bool>("usable");
    // Application data is usable whatever the overrides are.
    const QVariantMap application {{"NBK_TYPE", "APPLICATION"}, {"NBK_PROJECTS", "a"}, {"NBK_QUERY", "1"},
                                   {"NBK_TOOLS_DIR", "/t"}, {"NBK_BUILD_SUPPORT", "OK"}};
    QVariantMap project;
    // A project cache must contain every one of these names, though an empty value is enough.
    for (const char* name : {"NBK_TOOLS_MAKE", "NBK_DEVICE", "NBK_ADDITIONAL_DEVICES", "NBK_SEARCH", "NBK_TARGET",
                             "NBK_APP_NAME", "NBK_LIBS", "NBK_DEPS", "NBK_WKS_SHARED_NAME", "NBK_WKS_SHARED_DIR",
                             "NBK_FLOW_VERSION", "NBK_IGNORE_EARLY_ACCESS_PACKS", "NBK_CORE_TYPE", "NBK_CORE_NAME",
                             "NBK_CORE_CONFIG", "NBK_BUILD_SUPPORT", "NBK_GLOBAL_DIR", "NBK_APP_PATH",
                             "NBK_DEVICE_PROGRAM_IDS"})
        project.insert(name, "");
    project.insert("NBK_TYPE", "PROJECT");
    project.insert("NBK_TOOLS_DIR", "/t");
    project.insert("NBK_TARGET", "KIT1");
    QTest::newRow("application, whatever the overrides") << application << QVariantMap {{"NBK_TARGET", "X"}} << true;
    QTest::newRow("project without overrides") << project << QVariantMap() << true;
    // An override equal to the cached value still allows the cache to be used.
    QTest::newRow("project, same target") << project << QVariantMap {{"NBK_TARGET", "KIT1"}} << true;
    // A tools folder different from the cached "/t" forces make to run again.
    QTest::newRow("project, other tools folder") << project << QVariantMap {{"NBK_TOOLS_DIR", "C:/t"}} << false;
    // A toolchain override cannot be checked against a cache that has no toolchain, so the cache
    // is not used.
    QTest::newRow("project, toolchain not cached") << project << QVariantMap {{"NBK_TOOLCHAIN", "GCC"}} << false;
    QVariantMap incomplete = project;
    incomplete.remove("NBK_DEVICE");
    QTest::newRow("incomplete") << incomplete << QVariantMap() << false;
    // A cache cut short inside its type: make runs instead of failing every load.
    QVariantMap damaged = application;
    // A truncated type is neither application nor project, so the cache is rejected instead of
    // being used.
    damaged.insert("NBK_TYPE", "APPLIC");
    QTest::newRow("damaged type") << damaged << QVariantMap() << false;
}

void tst_MakeAnswer::cacheUse()
{
    QFETCH(QVariantMap, cached);
    QFETCH(QVariantMap, overrides);
    QFETCH(bool, usable);
    AppProjectDataSet set;
    for (auto it = cached.constBegin(); it != cached.constEnd(); ++it)
        set.set(it.key(), it.value().toString());
    QMap<QString, QString> map;
    for (auto it = overrides.constBegin(); it != overrides.constEnd(); ++it)
        map.insert(it.key(), it.value().toString());
    QCOMPARE(AppEnvironment::isCacheUsable(set, map), usable);
}

void tst_MakeAnswer::ignoreLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("invalid");
    // Comments and blank lines give an empty path and are not invalid.
    QTest::newRow("comment") << "# build" << "" << false;
    QTest::newRow("blank") << "   " << "" << false;
    QTest::newRow("padded name") << "  build  " << "build" << false;
    QTest::newRow("asset") << "$(SEARCH_lib)/docs" << "/libs/lib/docs" << false;
    // An unknown asset expands to nothing, and the whole line is dropped.
    QTest::newRow("unknown asset dropped") << "$(SEARCH_none)/docs" << "" << false;
    // With an asset in the middle, only the macro is removed and the text around it stays, leaving
    // "pre//docs".
    QTest::newRow("text kept around unknown asset") << "pre/$(SEARCH_none)/docs" << "pre//docs" << false;
    // Only the first macro is expanded; the second is kept as literal text.
    QTest::newRow("only the first macro") << "$(SEARCH_lib)/$(SEARCH_lib)" << "/libs/lib/$(SEARCH_lib)" << false;
    // An unclosed macro gives an empty path and sets the invalid flag.
    QTest::newRow("no closing parenthesis") << "$(SEARCH_lib/docs" << "" << true;
}

void tst_MakeAnswer::ignoreLine()
{
    QFETCH(QString, line);
    QFETCH(QString, path);
    QFETCH(bool, invalid);
    // Only the asset "lib" is known; every other name gives an empty path.
    const auto assetPath = [](const QString& name) {
        return name == QLatin1String("lib") ? QStringLiteral("/libs/lib") : QString();
    };
    bool actualInvalid = false;
    QCOMPARE(expandIgnoreLine(line, assetPath, &actualInvalid), path);
    QCOMPARE(actualInvalid, invalid);
}

void tst_MakeAnswer::answerPredicates()
{
    QVERIFY(AppEnvironment::isApplicationData({{"NBK_TYPE", "APPLICATION"}}));
    QVERIFY(!AppEnvironment::isApplicationData({{"NBK_TYPE", "PROJECT"}}));
    // Whitespace alone counts as a blank target device, but an empty value does not.
    QVERIFY(AppEnvironment::hasBlankTargetDevice({{"TARGET_DEVICE", "  "}}));
    QVERIFY(!AppEnvironment::hasBlankTargetDevice({{"TARGET_DEVICE", ""}, {"COMPONENTS", ""}}));
    QVERIFY(!AppEnvironment::hasBlankTargetDevice({{"TARGET_DEVICE", "X"}}));
    // Versions are compared as numbers, so 10.0 beats 3.10 and 3.10 beats 3.2. Comparing the names
    // as text would pick tools_3.2.
    QCOMPARE(AppEnvironment::newestToolsFolder({"tools_3.2", "tools_10.0", "tools_3.10"}), QStringLiteral("tools_10.0"));
    // When no name carries a version, the first one in the list is returned.
    QCOMPARE(AppEnvironment::newestToolsFolder({"x", "y"}), QStringLiteral("x"));
    QVERIFY(AppEnvironment::onlyMakeOverrides({{"NBK_TOOLCHAIN", "a"}, {"NBK_TOOLS_DIR", "b"}}));
    // Adding NBK_TARGET to the toolchain and tools folder makes the result false, and so does any
    // unknown key.
    QVERIFY(!AppEnvironment::onlyMakeOverrides({{"NBK_TOOLCHAIN", "a"}, {"NBK_TARGET", "b"}, {"NBK_TOOLS_DIR", "c"}}));
    QVERIFY(!AppEnvironment::onlyMakeOverrides({{"OTHER", "a"}}));
}

void tst_MakeAnswer::crashersReplay()
{
    // Inputs the fuzz targets kept; each must parse without a fault.
    const QDir crashers(QStringLiteral(SENTREL_TEST_DATA_DIR "/crashers"));
    // Each stored input goes through every parser in turn, and the results are ignored. The test
    // passes as long as each call returns.
    for (const QFileInfo& file : crashers.entryInfoList(QDir::Files)) {
        QFile input(file.absoluteFilePath());
        QVERIFY(input.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(input.readAll());
        const QMap<QString, QString> answer = parseMakeAnswer(text.split(QLatin1Char('\n')));
        AppProjectDataSet set;
        for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
            set.set(it.key(), it.value());
        set.applyDefaults();
        protocolError(set);
        includedMakefilePaths(QStringLiteral("/m"), text);
        // The lambda maps every asset name to itself, so every macro can expand.
        expandIgnoreLine(text, [](const QString& name) { return name; });
    }
}

QTEST_GUILESS_MAIN(tst_MakeAnswer)
#include "tst_makeanswer.moc"
