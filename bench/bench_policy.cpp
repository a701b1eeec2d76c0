// Open + validate + save of a policy through its file manager, beside a bare
// QJsonDocument parse and indented write of the same bytes in the same run;
// once for a realistic policy and once for one padded with about 1 MB of
// members the configurator does not know. Also the cost of one edit's undo
// snapshot (serialize and compare with the previous state).

#include "environment/installation/atomicfile.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

// Returns an empty array when the file cannot be opened, so main reports an unreadable fixture and
// an empty one alike as missing.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opens and one write takes every byte. Truncate matters because the same
// path holds the padded policy before the realistic one is written again, and the old tail would
// otherwise stay behind the shorter bytes.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// About target bytes of vendor data under one top-level member.
QByteArray padded(const QByteArray& policy, int target)
{
    // A policy that is not a JSON object parses to an empty object here, leaving only the vendor
    // member in the result.
    QJsonObject top = QJsonDocument::fromJson(policy).object();
    QJsonObject vendor;
    int approx = 0;
    // The size is estimated at 230 bytes per record, not measured, so the loop makes ceil(target /
    // 230) records: for 1,048,576 that is 4,560, since 4,559 records give 1,048,570. The indented
    // output's real size is whatever toJson produces.
    for (int i = 0; approx < target; ++i) {
        QJsonObject record;
        record.insert(QStringLiteral("name"), QStringLiteral("record-%1").arg(i));
        record.insert(QStringLiteral("address"), 0x10000000 + i * 0x200);
        record.insert(QStringLiteral("enabled"), i % 2 == 0);
        record.insert(QStringLiteral("samples"), QJsonArray({i, i + 1, i + 2, i * 3}));
        record.insert(QStringLiteral("note"), QStringLiteral("calibration value kept by another tool"));
        // Six zero-padded digits (item_000042) keep the keys, which QJsonObject holds sorted, in
        // the order of i.
        vendor.insert(QStringLiteral("item_%1").arg(i, 6, 10, QLatin1Char('0')), record);
        approx += 230;
    }
    top.insert(QStringLiteral("vendor_data"), vendor);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

// Sorts a copy. For an even count it picks the upper middle: 20 rounds give index 10, the eleventh
// smallest. An empty vector gives 0.
double medianMicros(std::vector<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    return nanos.empty() ? 0.0 : nanos[nanos.size() / 2] / 1000.0;
}

// Medians in microseconds. A default Figures, all zero, is what measure returns on any failure,
// and main detects it through policyUs.
struct Figures
{
    double policyUs = 0;
    double baselineUs = 0;
    double openUs = 0;
    double validateUs = 0;
    double saveUs = 0;
};

// Each round times open, validation through notices and save separately and together, then parses
// and writes the same bytes from memory as the baseline.
Figures measure(const QString& path, const QByteArray& bytes, int rounds)
{
    std::vector<qint64> policy;
    std::vector<qint64> baseline;
    std::vector<qint64> openNanos;
    std::vector<qint64> validateNanos;
    std::vector<qint64> saveNanos;
    // Manager and configuration are linked both ways: the manager gets the configuration at
    // construction, then the configuration is given the manager.
    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    configuration.setConfigManager(&manager);
    QElapsedTimer timer;

    for (int round = 0; round < rounds; ++round) {
        // Each round starts from the file as given, so that the save writes.
        if (!writeFile(path, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return {};
        }
        QElapsedTimer part;
        timer.start();
        part.start();
        // Open and save results are checked only after both are timed; a failure in either
        // discards every round and returns zero figures.
        const VxError opened = manager.open(path);
        openNanos.push_back(part.nsecsElapsed());
        part.start();
        VxNotices notices;
        configuration.notices(notices);
        validateNanos.push_back(part.nsecsElapsed());
        part.start();
        const VxSaveResult saved = manager.save();
        saveNanos.push_back(part.nsecsElapsed());
        // Read after the save, so the total also holds the vector pushes between the parts.
        policy.push_back(timer.nsecsElapsed());
        if (opened.isFailure() || saved.status != VxSaveResult::Saved) {
            std::fprintf(stderr, "open/save failed: %s %s\n", qPrintable(opened.message()),
                         qPrintable(saved.error.message()));
            return {};
        }

        timer.start();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        const QByteArray written = document.toJson(QJsonDocument::Indented);
        baseline.push_back(timer.nsecsElapsed());
        if (error.error != QJsonParseError::NoError || written.isEmpty())
            return {};
    }
    // Each median is taken on its own, so open, validate and save need not add up to the total's
    // median.
    return {medianMicros(policy), medianMicros(baseline), medianMicros(openNanos), medianMicros(validateNanos),
            medianMicros(saveNanos)};
}

// The format's share of the work without file system costs (lock file,
// directory change, synced save): read, validate and write in memory.
double inMemoryMicros(const QByteArray& bytes, int rounds)
{
    // The same linked pair as in measure, but deserialize and serialize work on bytes, so no path
    // takes part.
    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    configuration.setConfigManager(&manager);
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        const bool read = manager.deserialize(bytes).isSuccess();
        VxNotices notices;
        configuration.notices(notices);
        const QByteArray written = manager.serialize().value();
        nanos.push_back(timer.nsecsElapsed());
        // A failed read or empty output gives -1, which report prints as a negative time and
        // ratio.
        if (!read || written.isEmpty())
            return -1;
    }
    return medianMicros(nanos);
}

double undoSnapshotMicros(const QString& path, const QByteArray& bytes, int rounds)
{
    writeFile(path, bytes);
    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    if (manager.open(path).isFailure())
        return -1;
    QByteArray previous = manager.serialize().value();
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        // Alternates boot_size between 0x51000 on even rounds and 0x52000 on odd ones so each
        // snapshot differs from the one before; the edit falls outside the timed span.
        configuration.cm0p.boot_size.setValue(static_cast<quint32>(0x51000 + (round % 2) * 0x1000));
        timer.start();
        const QByteArray current = manager.serialize().value();
        const bool differs = current != previous;
        nanos.push_back(timer.nsecsElapsed());
        // An unchanged snapshot gives -1, which makes main exit with 1.
        if (!differs)
            return -1;
        previous = current;
    }
    return medianMicros(nanos);
}

// What the file system alone charges for the save: the same bytes written
// through the atomic writer (temporary file, flush, rename), as every save of
// a policy is.
double durableWriteMicros(const QString& path, const QByteArray& bytes, int rounds)
{
    std::vector<qint64> nanos;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        timer.start();
        // No reason string is asked for; any failed write gives -1. Every round replaces the same
        // file.
        if (!tessaro::nbk::nbkqueryapi::writeFileAtomically(path, bytes, nullptr))
            return -1;
        nanos.push_back(timer.nsecsElapsed());
    }
    return medianMicros(nanos);
}

// The in-memory work may take at most 2x a bare parse and write; the durable save at most 1.2x a
// durable write plus that parse and write.
constexpr double kInMemoryLimit = 2.0;
constexpr double kDurableSaveLimit = 1.2;

void goal(const char* name, double ratio, double limit)
{
    std::printf("goal %s: %.2fx against %.2fx: %s\n", name, ratio, limit, ratio <= limit ? "met" : "missed");
}

void report(const char* name, int size, const Figures& f, double inMemory, double durableWrite)
{
    std::printf("%-10s %9d bytes  open+validate+save %10.1f us  parse+toJson %10.1f us  ratio %5.2f (goal <= 5)\n",
                name, size, f.policyUs, f.baselineUs, f.baselineUs > 0 ? f.policyUs / f.baselineUs : 0.0);
    std::printf("%-10s   of which open %.1f us, validate %.1f us, save %.1f us\n", "", f.openUs, f.validateUs,
                f.saveUs);
    std::printf("%-10s   in memory (read + validate + write) %.1f us, ratio %.2f\n", "", inMemory,
                f.baselineUs > 0 ? inMemory / f.baselineUs : 0.0);
    std::printf("%-10s   a bare durable write of the same bytes %.1f us\n", "", durableWrite);
    // The least a save through the file can cost. For example, 300 us of durable write plus 50 us
    // of parse and write is 350 us, and a 385 us open+validate+save is 1.10x of it.
    const double bare = durableWrite + f.baselineUs;
    std::printf("%-10s   durable write + parse + toJson %.1f us, open+validate+save takes %.2fx of it\n", "", bare,
                bare > 0 ? f.policyUs / bare : 0.0);
    const QByteArray inMemoryName = QByteArray("policy in memory, ") + name;
    const QByteArray durableName = QByteArray("durable save, ") + name;
    goal(inMemoryName.constData(), f.baselineUs > 0 ? inMemory / f.baselineUs : 0.0, kInMemoryLimit);
    goal(durableName.constData(), bare > 0 ? f.policyUs / bare : 0.0, kDurableSaveLimit);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A GUI application, as the configurator is: the manager then takes its lock file.
    QApplication app(argc, argv);
    // One "saved" line per round would drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.info=false"));

    const QByteArray realistic = readFile(QStringLiteral(SENTREL_POLICY_FIXTURE));
    if (realistic.isEmpty()) {
        std::fprintf(stderr, "fixture missing: %s\n", SENTREL_POLICY_FIXTURE);
        return 1;
    }
    const QByteArray large = padded(realistic, 1024 * 1024);

    // Every measurement uses the same policy.json in this folder, rewriting it first; the folder
    // goes when main returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("policy.json"));

    const Figures small = measure(path, realistic, 300);
    const Figures big = measure(path, large, 20);
    const double undo = undoSnapshotMicros(path, realistic, 300);

    report("realistic", realistic.size(), small, inMemoryMicros(realistic, 300),
           durableWriteMicros(path, realistic, 300));
    report("padded", large.size(), big, inMemoryMicros(large, 20), durableWriteMicros(path, large, 20));
    std::printf("undo snapshot (serialize + compare), realistic policy: %.1f us (goal < 1000 us)\n", undo);
    // Exit 0 only when both policy totals are positive and the undo run succeeded; the in-memory
    // and durable figures do not enter it.
    return small.policyUs > 0 && big.policyUs > 0 && undo >= 0 ? 0 : 1;
}
