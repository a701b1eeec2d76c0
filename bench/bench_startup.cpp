// The policy configurator's start-up against a bare window, offscreen. This
// program starts itself as a child, alternating, 20 times per kind after one
// warm-up run each:
//
// - real: the program's own start-up (runSentrel) with a copy of the fixture
//   project as argument and KELTROVE set to the fake tool, until the window
//   has painted with the policy's tabs shown;
// - bare: QApplication and an empty QMainWindow until its first paint.
//
// Each run gets its own HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR
// and TMPDIR, so settings and log files do not carry over. The figure is the
// wall time from starting the child to reading its "painted" line; both kinds
// run this same program, so loading it costs them alike. The child also prints
// when it passed the stages of its start-up (clock from its static
// initialisation); they are put on the parent's clock to show where the time
// goes. Goals: the real start until its policy tabs are painted within 2x the
// bare window's first paint (start_tabs_painted), and the real start until
// the window's first paint within 1.5x (start_first_paint), medians each.
//
// The child watches without touching the program's code: a start-up function
// run by the QApplication constructor installs an application event filter.

#include "bench/benchfiles.h"
#include "policy_app/startup/sentrelmain.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QMap>
#include <QMessageBox>
#include <QProcess>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kRuns = 20;
constexpr double kTabsLimit = 2.0;
constexpr double kFirstPaintLimit = 1.5;
// The child gives up after this long; the parent waits a little longer.
constexpr int kChildWaitMs = 20000;
constexpr int kParentWaitMs = 30000;
// Measured runs of the real kind that may fail before it is given up.
constexpr int kMaxFailures = 3;

const QString kFake = QStringLiteral(SENTREL_FAKE_KELTROVE);
const QString kFixtureProject = QStringLiteral(SENTREL_FIXTURE_PROJECT);

// ---- child ------------------------------------------------------------

using Clock = std::chrono::steady_clock;

// As close to the process start as this program gets on its own.
const Clock::time_point s_loaded = Clock::now();

enum class Kind { None, Real, Bare };
Kind s_kind = Kind::None;

// The watchdog thread and the event filter both print and end the process.
std::mutex s_outputMutex;

double sinceLoad()
{
    return std::chrono::duration<double, std::milli>(Clock::now() - s_loaded).count();
}

void emitLine(const QByteArray& line)
{
    std::lock_guard<std::mutex> lock(s_outputMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void stage(const char* name)
{
    emitLine(QByteArray("@stage ") + name + ' ' + QByteArray::number(sinceLoad(), 'f', 3) + '\n');
}

[[noreturn]] void finish(const QByteArray& line, int code)
{
    std::lock_guard<std::mutex> lock(s_outputMutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    _exit(code);
}

bool inMainWindow(QWidget* widget)
{
    return qobject_cast<QMainWindow*>(widget->window()) != nullptr;
}

// The tab widget holding this widget (or being it), within its window.
QTabWidget* enclosingTabs(QWidget* widget)
{
    for (QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            return tabs;
    }
    return nullptr;
}

bool showsTabs(QTabWidget* tabs)
{
    return tabs && tabs->count() > 0 && tabs->isVisible();
}

// Notes the stages as the events pass: the main window's construction
// begins (its first child), the window shown, a page added to a tab widget,
// the tabs shown, the first paint in the window, the first paint of the tabs
// (bare: of the window) and the end of that paint pass, which ends the run.
class StartWatch : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (!m_windowBegun && qobject_cast<QMainWindow*>(watched)) {
                m_windowBegun = true;
                stage("window");
            }
            if (!m_pageAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()
                && qobject_cast<QStackedWidget*>(watched) && qobject_cast<QTabWidget*>(watched->parent())) {
                m_pageAdded = true;
                stage("page");
            }
            break;
        case QEvent::Show:
            onShow(watched);
            break;
        case QEvent::Paint:
            if (watched->isWidgetType())
                onPaint(static_cast<QWidget*>(watched));
            break;
        default:
            break;
        }
        return false;
    }

private:
    void onShow(QObject* watched)
    {
        if (!m_windowShown && qobject_cast<QMainWindow*>(watched)) {
            m_windowShown = true;
            stage("shown");
        }
        if (!m_tabsShown && s_kind == Kind::Real && watched->isWidgetType()) {
            auto* tabs = qobject_cast<QTabWidget*>(watched);
            if (showsTabs(tabs) && inMainWindow(tabs)) {
                m_tabsShown = true;
                stage("tabs");
            }
        }
        // A dialog at start-up would hold the run until the watchdog ends it.
        if (auto* dialog = qobject_cast<QDialog*>(watched)) {
            QString text = dialog->windowTitle();
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                text += QStringLiteral(": ") + box->text();
            emitLine("@dialog " + text.simplified().toUtf8() + '\n');
        }
    }

    void onPaint(QWidget* widget)
    {
        if (m_targetPainted || !inMainWindow(widget))
            return;
        if (!m_windowPainted) {
            m_windowPainted = true;
            stage("paint");
        }
        if (s_kind == Kind::Real && !showsTabs(enclosingTabs(widget)))
            return;
        m_targetPainted = true;
        stage("target");
        // The rest of this paint pass (and its flush) belongs to the cost.
        QTimer::singleShot(0, [] { finish("@painted " + QByteArray::number(sinceLoad(), 'f', 3) + '\n', 0); });
    }

    bool m_windowBegun = false;
    bool m_pageAdded = false;
    bool m_windowShown = false;
    bool m_tabsShown = false;
    bool m_windowPainted = false;
    bool m_targetPainted = false;
};

// Runs in the QApplication constructor (after the platform plugin loaded).
void installStartWatch()
{
    if (s_kind == Kind::None)
        return;
    stage("app");
    qApp->installEventFilter(new StartWatch(qApp));
    QTimer::singleShot(0, [] { stage("loop"); });
}
Q_COREAPP_STARTUP_FUNCTION(installStartWatch)

void startWatchdog()
{
    // A child run by hand under a profiler (callgrind) needs longer.
    bool set = false;
    const int requested = qEnvironmentVariableIntValue("SENTREL_BENCH_CHILD_WAIT_MS", &set);
    const int waitMs = set && requested > 0 ? requested : kChildWaitMs;
    std::thread([waitMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        finish("@timeout " + QByteArray::number(sinceLoad(), 'f', 3) + '\n', 3);
    }).detach();
}

int runChild(const char* kind, char* program, char* project)
{
    startWatchdog();
    int code = 0;
    if (qstrcmp(kind, "real") == 0) {
        s_kind = Kind::Real;
        static char name[] = "sentrel";
        char* argv[] = {name, project, nullptr};
        int argc = 2;
        code = nimbar::security::runSentrel(argc, argv);
    } else {
        s_kind = Kind::Bare;
        char* argv[] = {program, nullptr};
        int argc = 1;
        QApplication app(argc, argv);
        QMainWindow window;
        window.show();
        code = app.exec();
    }
    // Reaching here means the event loop ended before the paint was seen.
    finish("@ended " + QByteArray::number(code) + '\n', code == 0 ? 4 : code);
}

// ---- parent -----------------------------------------------------------

// Stages on the parent's clock, in start-up order, and what each stage's
// segment (from the one before) covers.
struct StageName
{
    const char* key;
    const char* label;
};
const StageName kStages[] = {
    {"load", "exec, dynamic loading, static initialisation"},
    {"app", "QApplication constructor up to its start-up functions"},
    {"window", "rest of the set-up (log file, identity, model) up to the main window"},
    {"shown", "main window construction, initialisation (command line, policy), show"},
    {"paint", "until the first paint in the window"},
    {"tabs", "until the policy tabs are shown, if after that"},
    {"target", "until the paint of the policy tabs (bare: the first paint)"},
    {"painted", "the rest of that paint pass"},
};
// Printed beside them, outside the chain.
const StageName kExtraStages[] = {
    {"page", "first page added to a tab widget"},
    {"loop", "event loop first ran"},
};

struct Run
{
    bool ok = false;
    QString failure;
    QString errorOutput; // the end of a failed child's standard error
    double wallMs = 0;
    QMap<QString, double> stages; // on the parent's clock
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

QString describeStages(const QMap<QString, double>& childStages)
{
    std::vector<std::pair<double, QString>> byTime;
    for (auto it = childStages.cbegin(); it != childStages.cend(); ++it)
        byTime.emplace_back(it.value(), it.key());
    std::sort(byTime.begin(), byTime.end());
    QStringList parts;
    for (const auto& reached : byTime)
        parts << QStringLiteral("%1 %2 ms").arg(reached.second).arg(reached.first, 0, 'f', 0);
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

Run runOnce(const QString& kind, const QString& cacheHome)
{
    Run run;
    QTemporaryDir home;
    const QString project = home.filePath(QStringLiteral("project"));
    if (!home.isValid() || !bench::copyTree(kFixtureProject, project)) {
        run.failure = QStringLiteral("could not prepare a private home with the fixture project");
        return run;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const auto folder = [&home, &environment](const char* variable, const char* name) {
        const QString path = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        environment.insert(QString::fromLatin1(variable), path);
    };
    environment.insert(QStringLiteral("HOME"), home.path());
    folder("XDG_CONFIG_HOME", "config");
    folder("XDG_DATA_HOME", "data");
    folder("TMPDIR", "tmp");
    folder("XDG_RUNTIME_DIR", "runtime");
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The font cache is shared across runs: a cold one would dwarf both kinds.
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cacheHome);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KELTROVE"), kFake);

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home.path());
    QElapsedTimer wall;
    wall.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), kind, project});

    QMap<QString, double> childStages;
    QStringList notes;
    double paintedAt = -1;
    const auto readLines = [&] {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            const QStringList words = line.split(QLatin1Char(' '));
            if (line.startsWith(QLatin1String("@stage ")) && words.size() == 3) {
                childStages.insert(words.at(1), words.at(2).toDouble());
            } else if (line.startsWith(QLatin1String("@painted "))) {
                run.wallMs = double(wall.nsecsElapsed()) / 1e6;
                paintedAt = words.value(1).toDouble();
            } else if (line.startsWith(QLatin1String("@timeout"))) {
                notes << QStringLiteral("gave up after %1 s").arg(kChildWaitMs / 1000);
            } else if (line.startsWith(QLatin1String("@ended "))) {
                notes << QStringLiteral("event loop ended with %1 before the paint").arg(words.value(1));
            } else if (line.startsWith(QLatin1String("@dialog "))) {
                notes << QStringLiteral("dialog shown: ") + line.mid(8);
            }
        }
    };
    while (paintedAt < 0 && wall.elapsed() < kParentWaitMs && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(int(std::max<qint64>(1, kParentWaitMs - wall.elapsed())));
        readLines();
    }
    const bool ended = child.state() == QProcess::NotRunning || child.waitForFinished(5000);
    if (!ended) {
        child.kill();
        child.waitForFinished(5000);
    }
    readLines();

    if (paintedAt < 0) {
        if (notes.isEmpty() && ended)
            notes << QStringLiteral("ended before the paint, exit code %1").arg(child.exitCode());
        else if (notes.isEmpty())
            notes << QStringLiteral("no answer within %1 s").arg(kParentWaitMs / 1000);
        run.failure = QStringLiteral("%1 (stages reached, ms since its static initialisation: %2)")
                          .arg(notes.join(QStringLiteral("; ")), describeStages(childStages));
        run.errorOutput = QString::fromUtf8(child.readAllStandardError()).trimmed().right(600);
        return run;
    }
    // The child's clock starts at its static initialisation; the difference
    // to the wall time is the time before it (plus reading the pipe).
    const double offset = run.wallMs - paintedAt;
    run.stages.insert(QStringLiteral("load"), offset);
    for (auto it = childStages.cbegin(); it != childStages.cend(); ++it)
        run.stages.insert(it.key(), it.value() + offset);
    run.stages.insert(QStringLiteral("painted"), run.wallMs);
    run.ok = true;
    return run;
}

struct Series
{
    std::vector<Run> runs;

    double wallMedian() const
    {
        std::vector<double> values;
        for (const Run& run : runs)
            values.push_back(run.wallMs);
        return median(values);
    }
    double stageMedian(const char* key) const
    {
        std::vector<double> values;
        for (const Run& run : runs) {
            const auto it = run.stages.constFind(QString::fromLatin1(key));
            if (it != run.stages.constEnd())
                values.push_back(*it);
        }
        return median(values);
    }
};

QString figure(double ms)
{
    return ms < 0 ? QStringLiteral("-") : QString::number(ms, 'f', 1);
}

// Segment costs (stage median minus the previous present one), per stage.
QMap<QString, double> segments(const Series& series)
{
    QMap<QString, double> result;
    double previous = 0;
    for (const StageName& name : kStages) {
        const double at = series.stageMedian(name.key);
        if (at < 0)
            continue;
        result.insert(QString::fromLatin1(name.key), std::max(0.0, at - previous));
        previous = std::max(previous, at);
    }
    return result;
}

void printStages(const Series& bare, const Series& real)
{
    std::printf("\nstages, median ms since the child was started (segment cost in brackets):\n");
    std::printf("  %-72s %17s %17s\n", "", "bare", "real");
    const QMap<QString, double> bareSegments = segments(bare);
    const QMap<QString, double> realSegments = segments(real);
    const auto cell = [](double at, const QMap<QString, double>& segment, const char* key) {
        const auto it = segment.constFind(QString::fromLatin1(key));
        return it == segment.constEnd() ? figure(at) : QStringLiteral("%1 (%2)").arg(figure(at), figure(*it));
    };
    for (const StageName& name : kStages) {
        std::printf("  %-72s %17s %17s\n", name.label,
                    qPrintable(cell(bare.stageMedian(name.key), bareSegments, name.key)),
                    qPrintable(cell(real.stageMedian(name.key), realSegments, name.key)));
    }
    for (const StageName& name : kExtraStages) {
        std::printf("  %-72s %17s %17s\n", name.label, qPrintable(figure(bare.stageMedian(name.key))),
                    qPrintable(figure(real.stageMedian(name.key))));
    }
}

// Where the real start-up spends most beyond the bare one: the three
// segments with the largest extra time.
QString dominatingCost(const Series& bare, const Series& real)
{
    const QMap<QString, double> bareSegments = segments(bare);
    const QMap<QString, double> realSegments = segments(real);
    std::vector<std::pair<double, const StageName*>> extras;
    for (const StageName& name : kStages) {
        const QString key = QString::fromLatin1(name.key);
        extras.emplace_back(realSegments.value(key, 0) - bareSegments.value(key, 0), &name);
    }
    std::sort(extras.begin(), extras.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList parts;
    for (size_t i = 0; i < std::min<size_t>(3, extras.size()); ++i) {
        const QString key = QString::fromLatin1(extras[i].second->key);
        parts << QStringLiteral("%1: +%2 ms (%3 against %4 ms)")
                     .arg(QString::fromLatin1(extras[i].second->label))
                     .arg(extras[i].first, 0, 'f', 1)
                     .arg(realSegments.value(key, 0), 0, 'f', 1)
                     .arg(bareSegments.value(key, 0), 0, 'f', 1);
    }
    return QStringLiteral("the extra %1 ms lie mostly in: %2")
        .arg(real.wallMedian() - bare.wallMedian(), 0, 'f', 1)
        .arg(parts.join(QStringLiteral("; ")));
}

void reportFailure(const QString& what, const Run& run)
{
    std::printf("%s: %s\n", qPrintable(what), qPrintable(run.failure));
    if (!run.errorOutput.isEmpty())
        std::printf("  its standard error ends:\n%s\n", qPrintable(run.errorOutput));
}

int runBenchmark()
{
    QTemporaryDir cacheHome;
    if (!cacheHome.isValid())
        return 1;
    std::printf("fixture project %s, fake keltrove %s\n", qPrintable(kFixtureProject), qPrintable(kFake));

    Series bare;
    Series real;
    const Run bareWarmUp = runOnce(QStringLiteral("bare"), cacheHome.path());
    if (!bareWarmUp.ok)
        reportFailure(QStringLiteral("bare warm-up run failed"), bareWarmUp);
    const Run realWarmUp = runOnce(QStringLiteral("real"), cacheHome.path());
    QString realFailure;
    if (!realWarmUp.ok) {
        realFailure = QStringLiteral("warm-up run: ") + realWarmUp.failure;
        reportFailure(QStringLiteral("real start-up never painted the policy tabs, its runs are left out"), realWarmUp);
    }
    int realFailures = 0;
    int bareFailures = 0;
    for (int i = 0; i < kRuns; ++i) {
        const Run b = runOnce(QStringLiteral("bare"), cacheHome.path());
        if (b.ok)
            bare.runs.push_back(b);
        else if (++bareFailures == 1)
            reportFailure(QStringLiteral("bare run %1 failed").arg(i + 1), b);
        if (!realFailure.isEmpty())
            continue;
        const Run r = runOnce(QStringLiteral("real"), cacheHome.path());
        if (r.ok) {
            real.runs.push_back(r);
        } else {
            reportFailure(QStringLiteral("real run %1 failed").arg(i + 1), r);
            if (++realFailures == kMaxFailures)
                realFailure = QStringLiteral("%1 failed runs, the last: %2").arg(realFailures).arg(r.failure);
        }
    }

    const double bareMedian = bare.wallMedian();
    const double realMedian = real.wallMedian();
    std::printf("\nstart, child started to window painted (medians of %d and %d runs): "
                "bare QMainWindow %s ms, real start-up with the policy tabs %s ms",
                int(bare.runs.size()), int(real.runs.size()), qPrintable(figure(bareMedian)),
                qPrintable(figure(realMedian)));
    const bool haveRatio = bareMedian > 0 && realMedian > 0 && realFailure.isEmpty();
    const double ratio = haveRatio ? realMedian / bareMedian : 0;
    if (haveRatio)
        std::printf(", ratio %.2f\n", ratio);
    else
        std::printf("\n");
    printStages(bare, real);

    std::printf("\n");
    if (!haveRatio) {
        std::printf("goal start_tabs_painted: no figure against %.2f: missed\n", kTabsLimit);
        std::printf("goal start_first_paint: no figure against %.2f: missed\n", kFirstPaintLimit);
        std::printf("no ratio: %s\n",
                    qPrintable(realFailure.isEmpty() ? QStringLiteral("the bare window never painted")
                                                     : QStringLiteral("the real start-up never painted the policy "
                                                                      "tabs (")
                                       + realFailure + QLatin1Char(')')));
        return 1;
    }
    // The first paint in the window: for the bare kind that paint is its target.
    const double bareFirstPaint = bare.stageMedian("paint");
    const double realFirstPaint = real.stageMedian("paint");
    const double firstPaintRatio = bareFirstPaint > 0 && realFirstPaint > 0 ? realFirstPaint / bareFirstPaint : -1;
    std::printf("first paint in the window (medians): bare %s ms, real %s ms\n", qPrintable(figure(bareFirstPaint)),
                qPrintable(figure(realFirstPaint)));
    std::printf("goal start_tabs_painted: %.2f against %.2f: %s\n", ratio, kTabsLimit,
                ratio <= kTabsLimit ? "met" : "missed");
    if (firstPaintRatio < 0)
        std::printf("goal start_first_paint: no figure against %.2f: missed\n", kFirstPaintLimit);
    else
        std::printf("goal start_first_paint: %.2f against %.2f: %s\n", firstPaintRatio, kFirstPaintLimit,
                    firstPaintRatio <= kFirstPaintLimit ? "met" : "missed");
    if (ratio > kTabsLimit || firstPaintRatio > kFirstPaintLimit || firstPaintRatio < 0)
        std::printf("%s\n", qPrintable(dominatingCost(bare, real)));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argv[2], argv[0], argv[3]);
    QCoreApplication app(argc, argv);
    return runBenchmark();
}
