// Macro expansion on texts of 10,000 and 100,000 characters with one
// $$PROJECT_DIR$$ per 50 characters, beside QString::replace of the same
// sequence in the same text. Rounds alternate; each figure is a median.

#include "environment/applications/appenvironment.h"
#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/programs/macroevaluator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// An odd count gives the median a single middle element.
constexpr int kRounds = 9;

// Takes its argument by value and sorts that copy. With 9 values it returns index 4, the fifth
// smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Builds 50-character blocks: the 15-character macro followed by 35 'x'. The loop can overshoot by
// up to one block, and the truncation cuts back to whole blocks. For example, 10,000 characters
// gives 200 blocks and 200 macros.
QString text(int size)
{
    const QString sequence = QStringLiteral("$$PROJECT_DIR$$");
    QString result;
    while (result.size() < size) {
        result += sequence;
        result += QString(50 - sequence.size(), QLatin1Char('x'));
    }
    result.truncate(size - size % 50);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    const QString proj = dir.path() + "/proj";
    QDir().mkpath(proj);
    QueryAPIErrorList errors;
    Logger logger;
    // The environment is loaded and fillProjectInfo gives the project its folder. $$PROJECT_DIR$$
    // then has a value to expand to.
    AppEnvironment environment(&logger, &errors, 60000, false, nullptr, QDir(dir.path()));
    environment.load(QDir(proj), {{"NBK_TYPE", "COMBINED"}, {"NBK_QUERY", "1"}, {"NBK_DEVICE", "D"},
                                  {"NBK_SEARCH", ""}, {"NBK_TARGET", "K"}, {"NBK_APP_NAME", "proj"},
                                  {"NBK_LIBS", "libs"}, {"NBK_DEPS", "deps"}, {"NBK_WKS_SHARED_NAME", "s"},
                                  {"NBK_WKS_SHARED_DIR", ".."}, {"NBK_TOOLS_DIR", dir.path()},
                                  {"NBK_GLOBAL_DIR", dir.path()}});
    auto app = std::make_shared<AppInfo>(nullptr);
    auto project = std::make_shared<ProjectInfo>(app, QDir(proj), 2, true);
    environment.fillProjectInfo(project);

    std::printf("%9s %12s %12s %8s\n", "chars", "macros us", "replace us", "ratio");
    double perChar[2] = {0, 0};
    int index = 0;
    for (int size : {10000, 100000}) {
        const QString input = text(size);
        std::vector<double> macros;
        std::vector<double> replaces;
        // The reference result, computed once with QString::replace, is what every expansion must
        // equal.
        QString expected = input;
        expected.replace(QStringLiteral("$$PROJECT_DIR$$"), project->projectDir().absolutePath());
        for (int round = 0; round < kRounds; ++round) {
            // A new evaluator each round, built outside the timer, so no round reuses another's
            // state.
            MacroEvaluator evaluator(nullptr, project.get());
            QString result;
            QString failures;
            QElapsedTimer clock;
            clock.start();
            evaluator.evaluate(nullptr, input, result, failures);
            macros.push_back(clock.nsecsElapsed() / 1e3);
            if (result != expected)
                qFatal("the expansion differs from the replacement");
            // Replacing in a fresh copy gives every round the same unexpanded text.
            QString copy = input;
            clock.restart();
            copy.replace(QStringLiteral("$$PROJECT_DIR$$"), project->projectDir().absolutePath());
            replaces.push_back(clock.nsecsElapsed() / 1e3);
        }
        const double m = median(macros);
        const double r = median(replaces);
        std::printf("%9d %12.1f %12.1f %8.2f\n", size, m, r, m / r);
        // Per-character cost; the goal compares the 100,000-character size against the
        // 10,000-character one.
        perChar[index++] = m / size;
    }
    // Example: 2,000 us at 10,000 characters and 24,000 us at 100,000 give 0.2 and 0.24 us per
    // character, a figure of 1.2, which meets 1.3.
    const double figure = perChar[1] / perChar[0];
    std::printf("goal macros_per_char_100k_vs_10k: %.3f against %.3f: %s\n", figure, 1.3, figure <= 1.3 ? "met" : "missed");
    return 0;
}
