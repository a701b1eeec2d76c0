// The BSP model's file work beside the plain file work it cannot avoid:
// - creating a BSP of N template files (2 KB each, "$$TARGET_MPN$$" in every
//   tenth, 10 dependencies) beside copying the files with the replacement
//   and writing "props.json" and each ".nbkx" through the atomic writer;
// - the template files of a device change (1,000 files, half of them
//   different) beside reading both versions and writing the changed half
//   atomically; the start of the fake "dravik-cli" is timed apart;
// - one variable set in a 5,000-line "bsp.mk" beside one atomic write of
//   the same bytes.
// Rounds alternate between the two sides; each figure is a median.

#include "projects/tests/bspfixture.h"

#include "environment/installation/atomicfile.h"
#include "environment/packs_and_tools/tooldb.h"
#include "testsupport/environment/filebytes.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace bsptest;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

void goal(const char* name, double figure, double limit)
{
    std::printf("goal %s: %.2f against %.1f: %s\n", name, figure, limit, figure <= limit ? "met" : "missed");
}

// Every result is exactly 2048 bytes: a header line, the placeholder line if asked, then 64-byte
// lines of the fill character, cut back to 2048; the same index and fill always give the same
// bytes.
QByteArray fileContent(int index, bool withMpn, char fill)
{
    QByteArray content = QByteArray("/* file ") + QByteArray::number(index) + " */\n";
    if (withMpn)
        content += "const char* device = \"$$TARGET_MPN$$\";\n";
    while (content.size() < 2048)
        content += QByteArray(63, fill) + '\n';
    content.truncate(2048);
    return content;
}

// A template of `files` files and 10 dependency files; returns its folder.
QString writeBenchTemplate(const QString& folder, int files)
{
    const QDir dir(folder);
    // Each line of the file list maps a template path to a BSP path, starting with bsp.mk and
    // props.json and then one line per f<i>.c.
    QByteArray list = "src/bsp.mk:bsp.mk\nsrc/props.json:props.json\n";
    for (int i = 0; i < files; ++i) {
        // Only indices divisible by ten carry the placeholder, so 10 of 100 files or 100 of 1,000
        // need replacing.
        writeBytes(dir.filePath(QStringLiteral("src/f%1.c").arg(i)), fileContent(i, i % 10 == 0, 'x'));
        list += QStringLiteral("src/f%1.c:f%1.c\n").arg(i).toUtf8();
    }
    QStringList deps;
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("lib-%1").arg(i);
        // The ten dependency names lib-0 to lib-9 match the ten library groups that main registers
        // in the manifest database.
        writeBytes(dir.filePath("deps/" + name + ".nbkx"),
                   QStringLiteral("https://git.example.invalid/x/%1.git#latest-v1.X#$$ASSET_REPO$$/%1/latest-v1.X\n")
                       .arg(name)
                       .toUtf8());
        deps << QStringLiteral("\"deps/%1.nbkx\"").arg(name);
    }
    writeBytes(dir.filePath("init.lst"), list);
    writeBytes(dir.filePath("src/bsp.mk"), "DEVICE:=$$TARGET_MPN$$\n");
    writeBytes(dir.filePath("src/props.json"), R"({"opt":{"props":{"capabilities":["cap"]}}})");
    // The top props.json names init.lst as the file list and a dependency set d made of the ten
    // quoted ".nbkx" paths joined by commas.
    writeBytes(dir.filePath("props.json"),
               QStringLiteral(R"({"TemplateData":{"files_init":"init.lst","deps":"d"},"dependency_sets":{"d":[%1]}})")
                   .arg(deps.join(','))
                   .toUtf8());
    return folder;
}

// The plain work of a creation: every file read, replaced and written, then
// "props.json" and the reference files through the atomic writer.
void bareCopy(const QString& templateDir, const QString& target, int files)
{
    // The open and write results are not checked here; only the time of the plain work is wanted.
    QDir().mkpath(target);
    for (int i = 0; i < files; ++i) {
        QFile input(templateDir + QStringLiteral("/src/f%1.c").arg(i));
        input.open(QIODevice::ReadOnly);
        QByteArray bytes = input.readAll();
        // Replacement runs on every file, though only every tenth holds the placeholder.
        bytes.replace("$$TARGET_MPN$$", "MPN1");
        QFile output(target + QStringLiteral("/f%1.c").arg(i));
        output.open(QIODevice::WriteOnly);
        output.write(bytes);
    }
    QString reason;
    // Failure text lands in reason, which is not read; the atomic writes stand in for the model's
    // own writes of these files.
    writeFileAtomically(target + "/props.json", R"({"opt":{"props":{"capabilities":["cap"]}}})", &reason);
    QDir().mkpath(target + "/deps");
    for (int i = 0; i < 10; ++i)
        writeFileAtomically(target + QStringLiteral("/deps/lib-%1.nbkx").arg(i),
                            "https://git.example.invalid/x/lib.git#release-v1.2.0#$$ASSET_REPO$$/lib/release-v1.2.0\n",
                            &reason);
}

void benchCreate(BspInstallation& installation, int files, int rounds, const char* goalName)
{
    const QString root = installation.path(QStringLiteral("create-%1").arg(files));
    const QString templateDir = writeBenchTemplate(root + "/template", files);
    QDir().mkpath(root + "/bsps");
    std::vector<double> create;
    std::vector<double> copy;
    for (int round = 0; round < rounds; ++round) {
        QueryAPIErrorList errors;
        // A fresh model loads the template outside the timer in each round, so only
        // createFromTemplate is timed.
        BSPDataModel model(&errors, &installation.env);
        model.loadTemplate(templateDir, {{QStringLiteral("MPN1"), {}}});
        QElapsedTimer timer;
        timer.start();
        // The kit name changes each round (KIT0, KIT1, ...), so no round creates over an earlier
        // round's BSP.
        const bool made = model.createFromTemplate(QStringLiteral("KIT%1").arg(round), QDir(root + "/bsps"),
                                                   QStringLiteral("MPN1"), QStringLiteral("3.1"),
                                                   QStringLiteral("t"), QStringLiteral("1.0"));
        create.push_back(msSince(timer));
        if (!made) {
            // Prints the first error's text, or an empty string when the list is empty, then stops
            // the whole bench.
            std::fprintf(stderr, "creation failed: %s\n", errors.isEmpty() ? "" : errors.first().what());
            std::exit(1);
        }
        timer.restart();
        // Each bare copy writes into its own folder, copy0, copy1 and so on, so it creates new
        // files just as creation does.
        bareCopy(templateDir, root + QStringLiteral("/copy%1").arg(round), files);
        copy.push_back(msSince(timer));
    }
    std::printf("create N=%d: %.1f ms, bare copy %.1f ms\n", files, median(create), median(copy));
    // The ratio of medians: 30 ms of creation against 25 ms of copying gives 1.2, met under 1.5.
    goal(goalName, median(create) / median(copy), 1.5);
}

void benchDeviceChange(BspInstallation& installation, int rounds)
{
    constexpr int kFiles = 1000;
    const QString root = installation.path(QStringLiteral("device"));
    // The template gets only 10 files of its own; the device file sets a/ and b/ are added to it
    // below.
    const QString templateDir = writeBenchTemplate(root + "/template", 10);
    QHash<QString, QString> setA;
    QHash<QString, QString> setB;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("t%1.c").arg(i);
        writeBytes(templateDir + "/a/" + name, fileContent(i, false, 'a'));
        // The b/ version differs from the a/ version only at odd indices, where the fill is 'b',
        // so 500 of the 1,000 files change.
        writeBytes(templateDir + "/b/" + name, fileContent(i, false, i % 2 ? 'b' : 'a'));
        // Each set maps the BSP file name to its path relative to the template folder.
        setA.insert(name, "a/" + name);
        setB.insert(name, "b/" + name);
    }
    QueryAPIErrorList errors;
    BSPDataModel model(&errors, &installation.env);
    model.loadTemplate(templateDir, {{QStringLiteral("MPN1"), {}}});
    QDir().mkpath(root + "/bsps");
    // Creation is followed by applying set A against an empty old set, so the BSP starts out
    // holding the a/ files.
    if (!model.createFromTemplate(QStringLiteral("KIT"), QDir(root + "/bsps"), QStringLiteral("MPN1"),
                                  QStringLiteral("3.1"), QStringLiteral("t"), QStringLiteral("1.0"))
        || !model.applyTemplateFiles({}, setA, QStringLiteral("MPN1"))) {
        std::fprintf(stderr, "the BSP was not made\n");
        std::exit(1);
    }
    // The loop below relies on creation with the name KIT having produced this folder.
    const QString bsp = root + "/bsps/TARGET_KIT";
    std::vector<double> apply;
    std::vector<double> bare;
    bool onA = true;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        model.applyTemplateFiles(onA ? setA : setB, onA ? setB : setA, QStringLiteral("MPN1"));
        apply.push_back(msSince(timer));
        // After this flip, a false value makes the hand pass read a/ as the old version and b/ as
        // the new one.
        onA = !onA;
        // The same change by hand: both versions read, the changed half written.
        timer.restart();
        QString reason;
        for (int i = 0; i < kFiles; ++i) {
            const QString name = QStringLiteral("t%1.c").arg(i);
            QFile from(templateDir + (onA ? "/b/" : "/a/") + name);
            QFile to(templateDir + (onA ? "/a/" : "/b/") + name);
            from.open(QIODevice::ReadOnly);
            to.open(QIODevice::ReadOnly);
            const QByteArray old = from.readAll();
            const QByteArray next = to.readAll();
            // Only files whose two versions differ are written, 500 per pass, matching the half
            // the model has to change.
            if (old != next)
                writeFileAtomically(bsp + "/" + name, next, &reason);
        }
        bare.push_back(msSince(timer));
        onA = !onA;
        model.applyTemplateFiles(onA ? setA : setB, onA ? setB : setA, QStringLiteral("MPN1"));
        onA = !onA;
    }
    // Errors are checked once after all rounds, so a failure in any apply stops the bench here,
    // before the tool run.
    if (errors.errorCount() > 0) {
        std::fprintf(stderr, "%s\n", errors.first().what());
        std::exit(1);
    }

    // The tool itself, apart: a BSP with a design file and a configurator.
    writeBytes(bsp + "/design.nimbar", "<design/>");
    model.loadBsp(QDir(bsp), QString(), QString());
    model.setConfiguratorNames({QStringLiteral("abc-edit")});
    QElapsedTimer timer;
    timer.start();
    // The tool run is timed once, not as a median, and it stays out of the goal below.
    const bool ran = model.runDeviceChange(QStringLiteral("MPN2"), QString());
    const double tool = msSince(timer);
    std::printf("device change template files (1000, half changed): %.1f ms, bare %.1f ms\n", median(apply),
                median(bare));
    // A failed run still prints its time, with "(failed)" added.
    std::printf("dravik-cli run (fake, exits at once), apart: %.1f ms%s\n", tool, ran ? "" : " (failed)");
    goal("device_change_vs_bare", median(apply) / median(bare), 1.5);
}

void benchSetVariable(BspInstallation& installation, int rounds)
{
    const QString bsp = installation.path(QStringLiteral("makefile/TARGET_KIT"));
    QByteArray makefile = "DEVICE:=MPN1\n";
    // The DEVICE line plus 4,999 variable lines make the 5,000 lines; i=2500 gives
    // "VAR_2500:=value_2500 other_2500".
    for (int i = 0; i < 4999; ++i)
        makefile += QStringLiteral("VAR_%1:=value_%1 other_%1\n").arg(i).toUtf8();
    writeBytes(bsp + "/bsp.mk", makefile);
    writeBytes(bsp + "/props.json", "{}");
    QueryAPIErrorList errors;
    BSPDataModel model(&errors, &installation.env);
    if (!model.loadBsp(QDir(bsp), QString(), QString())) {
        std::fprintf(stderr, "the makefile did not load\n");
        std::exit(1);
    }
    std::vector<double> set;
    std::vector<double> write;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        // VAR_2500 sits near the middle of the file, and the value changes every round (v0, v1,
        // ...), so each set really alters the file.
        model.setMakeVariable(QStringLiteral("VAR_2500"), {QStringLiteral("v%1").arg(round)});
        set.push_back(msSince(timer));
        // Read outside the timer, so the timed write stores exactly the bytes the set just
        // produced.
        const QByteArray bytes = readFileBytes(bsp + "/bsp.mk");
        QString reason;
        timer.restart();
        writeFileAtomically(bsp + "/bsp.mk", bytes, &reason);
        write.push_back(msSince(timer));
    }
    std::printf("set one variable in 5,000 lines: %.2f ms, atomic write of the same bytes %.2f ms\n", median(set),
                median(write));
    goal("set_variable_vs_write", median(set) / median(write), 1.5);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    BspInstallation installation;
    // Ten libraries with releases for the dependencies of the bench template.
    auto db = std::make_shared<ManifestDbMaker>(Version(QStringLiteral("3.1")));
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("lib-%1").arg(i);
        db->addGroup(buildGroup(fields({{"id", name},
                                        {"uri", QStringLiteral("https://git.example.invalid/x/%1.git").arg(name)},
                                        {"commits", QStringList {"latest-v1.X", "release-v1.0.0", "release-v1.2.0"}}})));
    }
    installation.env.setManifestDb(db);

    // Nine rounds for 100 files and five for 1,000; both counts are odd, so each median is a real
    // middle value.
    benchCreate(installation, 100, 9, "create_100_vs_copy");
    benchCreate(installation, 1000, 5, "create_1000_vs_copy");
    benchDeviceChange(installation, 5);
    benchSetVariable(installation, 15);
    return 0;
}
