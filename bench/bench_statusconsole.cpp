// The status console on generated tool output with a log file set, beside
// the same lines written through QFile and QTextStream and flushed per line
// as the console's log is; lines with URLs that make a backtracking pattern
// explode beside ordinary ones; errors reported to the shared environment
// beside a vector with a set; and steps relayed through the shared
// environment beside a direct connection. Thread CPU time, median of 7
// rounds, baselines in the same run.

#include "environment/errors_and_log/queryapierrorlist.h"
#include "shared_widgets/console/statusconsolebase.h"
#include "shared_widgets/environment/envwrapper.h"
#include "shared_widgets/environment/nbkenv.h"
#include "testsupport/environment/fakeenvironment.h"
#include "testsupport/toolkit/silentconsole.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <memory>
#include <vector>

using namespace tessaro::nbk::shared_toolkit;
using tessaro::nbk::nbkqueryapi::destroyFakeEnvironment;
using tessaro::nbk::nbkqueryapi::FakeEnvironment;
using tessaro::nbk::nbkqueryapi::INimbarraEnv;
using tessaro::nbk::nbkqueryapi::QueryAPIError;
using tessaro::nbk::nbkqueryapi::QueryAPIErrorList;
using vxtest::cleanWithPlainUrlPattern;
using vxtest::SilentConsole;

namespace {

constexpr int kRounds = 7;
constexpr int kMillion = 1000000;
constexpr int kPool = 100000;

qint64 threadNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<qint64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median thread CPU time in ms of `timed` over kRounds rounds, each after its own `prepare`.
double measure(const std::function<void()>& prepare, const std::function<void()>& timed)
{
    std::vector<double> rounds;
    for (int round = 0; round < kRounds; ++round) {
        prepare();
        const qint64 start = threadNs();
        timed();
        rounds.push_back(double(threadNs() - start) / 1e6);
    }
    return median(rounds);
}

void goal(const char* name, double figure, double limit)
{
    std::printf("goal %s: %.2f against %.2f: %s\n", name, figure, limit, figure <= limit ? "met" : "missed");
}

// Tool output of five kinds: compiler lines, quoted paths, failed builds,
// warnings with paths and URLs.
QStringList generatedLines(int count)
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        switch (i % 5) {
        case 0:
            lines.append(QStringLiteral("arm-none-eabi-gcc -c -O2 -Isrc/module%1 -o build/obj/file%2.o src/file%2.c")
                             .arg(i % 17)
                             .arg(i));
            break;
        case 1:
            lines.append(QStringLiteral("Copying \"/home/user/project%1/error-handler.c\" to 'build/fail-safe%2.o'")
                             .arg(i % 13)
                             .arg(i));
            break;
        case 2:
            lines.append(QStringLiteral("Build failed with exit code %1 after %2 steps").arg(i % 7).arg(i));
            break;
        case 3:
            lines.append(QStringLiteral("warning: /opt/tools/lib%1/libcore.a is older than /opt/tools/include%2")
                             .arg(i % 11)
                             .arg(i));
            break;
        default:
            lines.append(
                QStringLiteral("Download failed: https://repo%1.example.com/packs/pack%2.zip").arg(i % 9).arg(i));
            break;
        }
    }
    return lines;
}

// A console with a fresh, emptied log file per round.
struct ConsoleRun
{
    std::unique_ptr<SilentConsole> console;

    void prepare(const QString& folder, bool split)
    {
        console = std::make_unique<SilentConsole>();
        console->reset(split);
        QFile::remove(QDir(folder).filePath(QStringLiteral("console.log")));
        console->setLogFile(QDir(folder), QStringLiteral("console.log"));
    }
    void run(const QStringList& pool, int count, int type)
    {
        for (int i = 0; i < count; ++i)
            console->addMessage(pool.at(i % pool.size()), type, 0);
    }
};

// The same lines through QFile and QTextStream (UTF-8), flushed per line or once.
void bareWrite(const QString& path, const QStringList& pool, int count, bool flushEachLine)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    for (int i = 0; i < count; ++i) {
        stream << pool.at(i % pool.size()) << QLatin1Char('\n');
        if (flushEachLine)
            stream.flush();
    }
    stream.flush();
}

void consoleRows(const QString& folder)
{
    const QStringList pool = generatedLines(kPool);
    const QString barePath = QDir(folder).filePath(QStringLiteral("bare.log"));
    ConsoleRun run;

    const double bareFlushed = measure([] {}, [&] { bareWrite(barePath, pool, kMillion, true); });
    const double bareOnce = measure([] {}, [&] { bareWrite(barePath, pool, kMillion, false); });
    const double normal = measure([&] { run.prepare(folder, false); }, [&] { run.run(pool, kMillion, Normal); });
    const double bufferMb = double(run.console->text().toUtf8().size()) / (1024.0 * 1024.0);
    const double unclassified
        = measure([&] { run.prepare(folder, true); }, [&] { run.run(pool, kMillion, Unclassified); });
    const double unclassified100k
        = measure([&] { run.prepare(folder, true); }, [&] { run.run(pool, kMillion / 10, Unclassified); });
    run.console.reset();

    std::printf("bare QTextStream, 1M lines flushed per line : %9.1f ms\n", bareFlushed);
    std::printf("bare QTextStream, 1M lines flushed once     : %9.1f ms\n", bareOnce);
    std::printf("console, type Normal, 1M lines             : %9.1f ms\n", normal);
    std::printf("console, Unclassified split, 1M lines      : %9.1f ms\n", unclassified);
    std::printf("console, Unclassified split, 100k lines    : %9.1f ms\n", unclassified100k);
    std::printf("text buffer after 1M lines (UTF-8)         : %9.1f MB\n", bufferMb);

    // The same cleaning as the plain pattern wherever that one completes.
    int equal = 0;
    SilentConsole console;
    for (const QString& line : pool)
        equal += console.cleanForClassification(line) == cleanWithPlainUrlPattern(line) ? 1 : 0;
    std::printf("cleaning equal to the plain URL pattern    : %d of %d generated lines\n", equal, pool.size());

    // Labels of characters outside the path pattern, so that the URL pattern
    // sees them: the plain one tries 2^40 splits of each before it gives up.
    QStringList adversarial;
    QStringList ordinary;
    const QString label(20, QLatin1Char('~'));
    for (int i = 0; i < 10000; ++i) {
        adversarial.append(QStringLiteral("Fetch %1 failed: http://%2.%2 b").arg(i).arg(label));
        ordinary.append(QStringLiteral("Fetch %1 failed: http://~mirror%1~.~example~/p").arg(i));
    }
    const double adversarialMs
        = measure([&] { run.prepare(folder, true); }, [&] { run.run(adversarial, 10000, Unclassified); });
    const double ordinaryMs
        = measure([&] { run.prepare(folder, true); }, [&] { run.run(ordinary, 10000, Unclassified); });
    std::printf("console, 10,000 adversarial URL lines      : %9.1f ms\n", adversarialMs);
    std::printf("console, 10,000 ordinary URL lines         : %9.1f ms\n", ordinaryMs);

    goal("console_normal_1M_vs_bare_flushed", normal / bareFlushed, 1.50);
    goal("console_unclassified_1M_vs_bare_flushed", unclassified / bareFlushed, 3.00);
    goal("console_linear_1M_vs_100k", (unclassified / kMillion) / (unclassified100k / (kMillion / 10)), 1.30);
    goal("console_url_lines_vs_ordinary", adversarialMs / ordinaryMs, 2.00);
}

// Distinct errors, every fourth an ERROR, the others warnings.
QVector<QueryAPIError> generatedErrors(int count)
{
    QVector<QueryAPIError> errors;
    errors.reserve(count);
    for (int i = 0; i < count; ++i) {
        errors.append(
            QueryAPIError(i % 4 ? QueryAPIError::SeverityWarning : QueryAPIError::SeverityError,
                          QStringLiteral("Library lib%1 of project app%2 has no version tag").arg(i).arg(i % 7)));
    }
    return errors;
}

// Each error reported on its own, every second one under one of eight names.
void reportEach(const QVector<QueryAPIError>& errors, const QStringList& names)
{
    NbkEnv& env = NbkEnv::instance();
    for (int i = 0; i < errors.size(); ++i) {
        QueryAPIErrorList one;
        one << errors.at(i);
        if (i % 2)
            env.reportErrors(one, names.at(i % names.size()));
        else
            env.reportErrors(one);
    }
}

void reportRows()
{
    const QVector<QueryAPIError> errors10k = generatedErrors(10000);
    const QVector<QueryAPIError> errors1k = generatedErrors(1000);
    const QStringList names {"app0", "app1", "app2", "app3", "app4", "app5", "app6", "app7"};
    NbkEnv& env = NbkEnv::instance();

    const double reported10k = measure([&] { env.clearAllErrors(); }, [&] { reportEach(errors10k, names); });
    const double reported1k = measure([&] { env.clearAllErrors(); }, [&] { reportEach(errors1k, names); });
    const int kept = env.newErrors(QString()).size();
    env.clearAllErrors();

    QVector<QueryAPIError> vector;
    QSet<QString> seen;
    const double baseline = measure(
        [&] {
            vector.clear();
            seen.clear();
        },
        [&] {
            for (const QueryAPIError& error : errors10k) {
                const QString key = QString::fromUtf8(error.what());
                if (!seen.contains(key)) {
                    seen.insert(key);
                    vector.append(error);
                }
            }
        });

    std::printf("reportErrors, 10,000 errors (half named)   : %9.2f ms (%d kept of 1,000 in the last round)\n",
                reported10k, kept);
    std::printf("reportErrors, 1,000 errors                 : %9.2f ms\n", reported1k);
    std::printf("QVector append with a QSet test, 10,000    : %9.2f ms\n", baseline);
    goal("report_10000_errors_vs_vector_and_set", reported10k / baseline, 3.00);
    goal("report_linear_10000_vs_1000", (reported10k / 10000) / (reported1k / 1000), 1.30);
}

class StepCounter : public QObject
{
public:
    int steps = 0;
    void count() { ++steps; }
};

void relayRow()
{
    QPointer<FakeEnvironment> fake;
    EnvWrapper::setEnvironmentFactory(
        [&fake]() -> INimbarraEnv* {
            auto* made = new FakeEnvironment;
            fake = made;
            return made;
        },
        destroyFakeEnvironment);
    NbkEnv& env = NbkEnv::instance();
    env.reload();
    if (!fake || !env.env()) {
        std::printf("relay: no environment\n");
        return;
    }
    const QString step = QStringLiteral("Loading manifests");
    constexpr int kSteps = 100000;

    StepCounter relayed;
    QObject::connect(&env, &NbkEnv::envStartStep, &relayed, [&relayed](const QString&) { relayed.count(); });
    const double relayMs = measure([] {},
                                   [&] {
                                       for (int i = 0; i < kSteps; ++i)
                                           emit fake->startStep(1, step);
                                   });
    QObject::disconnect(&env, &NbkEnv::envStartStep, &relayed, nullptr);

    // An environment of its own, which no wrapper listens to.
    std::unique_ptr<INimbarraEnv, void (*)(INimbarraEnv*)> plain(new FakeEnvironment, destroyFakeEnvironment);
    StepCounter direct;
    QObject::connect(plain.get(), &INimbarraEnv::startStep, &direct,
                     [&direct](int, const QString&) { direct.count(); });
    const double directMs = measure([] {},
                                    [&] {
                                        for (int i = 0; i < kSteps; ++i)
                                            emit plain->startStep(1, step);
                                    });
    EnvWrapper::resetEnvironmentFactory();
    std::printf("100,000 steps relayed through the shared environment: %8.2f ms (%d arrived)\n", relayMs,
                relayed.steps / kRounds);
    std::printf("100,000 steps on a direct connection                : %8.2f ms (%d arrived)\n", directMs,
                direct.steps / kRounds);
}

} // namespace

int main(int argc, char** argv)
{
    // Every large block in fresh pages, at both sizes of a row: left to
    // itself the allocator keeps freed blocks of a few MB for the next round
    // but not those above 32 MB, which makes the smaller runs look cheaper
    // per line than any console's one growing buffer is.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    relayRow();
    reportRows();
    consoleRows(dir.path());
    return 0;
}
