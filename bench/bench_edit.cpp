// One edit of the fixture policy as the user makes it: a commit in the CM4
// boot address field, which sets the property, refreshes the image views and
// has the undo history serialize the policy, then the main window's answer:
// validation and showNotices on every view. Beside it, in the same run, the
// validation plus serialization of the same policy alone. The edit alternates
// between an aligned and a misaligned address, so every other edit has a mark
// to set and the next one a mark to clear.

#include "bench/benchfiles.h"
#include "configurator_core/undo/vxundostack.h"
#include "policy_app/views/vxadvancedview.h"
#include "policy_app/views/vxcertificateview.h"
#include "policy_app/views/vxcorecm0plusview.h"
#include "policy_app/views/vxcorecm4view.h"
#include "policy_app/views/vxcreatecertificateview.h"
#include "policy_app/views/vxkeypairview.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"
#include "testsupport/toolkit/undotestfixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QLoggingCategory>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace nimbar::config_toolkit;
using namespace nimbar::security;

namespace {

double medianMicros(std::vector<qint64> nanos)
{
    std::sort(nanos.begin(), nanos.end());
    return nanos.empty() ? 0.0 : nanos[nanos.size() / 2] / 1000.0;
}

struct Figures
{
    double editUs = 0;
    double commitUs = 0;
    double markingUs = 0;
    double baselineUs = 0;
    double serializationUs = 0;
    std::size_t marked = 0;
};

Figures measure(VxConfiguration& configuration, VxConfigManager& manager, const QList<VxViewWrapper*>& views,
                QLineEdit* address, int rounds)
{
    std::vector<qint64> edit;
    std::vector<qint64> commit;
    std::vector<qint64> marking;
    std::vector<qint64> baseline;
    std::vector<qint64> serialization;
    Figures figures;
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        // The edit, until every view has marked its notices.
        address->setText(i % 2 == 0 ? QStringLiteral("0x100A0004") : QStringLiteral("0x100A0000"));
        timer.start();
        emit address->editingFinished();
        commit.push_back(timer.nsecsElapsed());
        VxNotices notices;
        configuration.notices(notices);
        const qint64 beforeMarking = timer.nsecsElapsed();
        for (VxViewWrapper* view : views)
            view->showNotices(notices);
        const qint64 total = timer.nsecsElapsed();
        edit.push_back(total);
        marking.push_back(total - beforeMarking);
        figures.marked += notices.size();

        // The event loop turns between two edits of a user: the undo
        // menus' old entries are deleted there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();

        // The same policy validated and serialized alone.
        timer.start();
        VxNotices alone;
        configuration.notices(alone);
        const qint64 validated = timer.nsecsElapsed();
        const VxResult<QByteArray> bytes = manager.serialize();
        baseline.push_back(timer.nsecsElapsed());
        serialization.push_back(timer.nsecsElapsed() - validated);
        if (!bytes.isSuccess())
            figures.marked = 0;
    }
    figures.editUs = medianMicros(edit);
    figures.commitUs = medianMicros(commit);
    figures.markingUs = medianMicros(marking);
    figures.baselineUs = medianMicros(baseline);
    figures.serializationUs = medianMicros(serialization);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));

    QTemporaryDir dir;
    if (!dir.isValid() || !bench::copyTree(QStringLiteral(SENTREL_FIXTURE_PROJECT), dir.path())) {
        std::fprintf(stderr, "cannot copy the fixture project\n");
        return 1;
    }

    VxConfiguration configuration(1, 40, 0);
    VxConfigManager manager(&configuration);
    configuration.setConfigManager(&manager);
    undotest::FakeWindow host(&manager);
    auto undo = std::make_unique<VxUndoStack>(&host, &manager, &configuration);

    // Every view of the main window, in its order, with the two dialogs' views.
    QTabWidget tabs;
    QList<VxViewWrapper*> views;
    views << new VxKeyPairView(&manager, &tabs) << new VxCoreCM4View(&manager, &tabs)
          << new VxCoreCM0PlusView(&manager, &tabs) << new VxCertificateView(&manager, &tabs);
    for (VxViewWrapper* view : views)
        tabs.addTab(view, view->title());
    VxAdvancedView advanced(&manager, nullptr);
    VxCreateCertificateView certificate(&manager, nullptr);
    views << &advanced << &certificate;

    const VxError opened = manager.open(dir.filePath(QStringLiteral("policy/policy_multi_CM0_CM4.json")));
    if (opened.isFailure()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.message()));
        return 1;
    }
    auto* address = views.at(1)->findChild<QLineEdit*>(QStringLiteral("cm4|boot_address"));
    if (!address) {
        std::fprintf(stderr, "no CM4 boot address field\n");
        return 1;
    }

    const int rounds = 300;
    const Figures full = measure(configuration, manager, views, address, rounds);
    const int steps = undo->count();
    // The same without the undo history: what the views themselves cost.
    undo.reset();
    const Figures bare = measure(configuration, manager, views, address, rounds);
    if (full.marked == 0 || bare.marked == 0) {
        std::fprintf(stderr, "the edits produced no notices to mark\n");
        return 1;
    }

    const double ratio = full.editUs / full.baselineUs;
    std::printf("edit: commit + refreshes + undo step + validation + marks on %d views %9.1f us (median of %d)\n",
                int(views.size()), full.editUs, rounds);
    std::printf("  of which the commit (property, refreshes, undo step)           %9.1f us\n", full.commitUs);
    std::printf("  of which showNotices on every view                             %9.1f us\n", full.markingUs);
    std::printf("baseline: validation + serialization of the same policy           %9.1f us\n", full.baselineUs);
    std::printf("  of which serialization                                         %9.1f us\n", full.serializationUs);
    std::printf("undo steps kept: %d\n", steps);
    std::printf("without the undo history: edit %.1f us (commit %.1f us, marks %.1f us), baseline %.1f us, "
                "ratio %.2f\n",
                bare.editUs, bare.commitUs, bare.markingUs, bare.baselineUs, bare.editUs / bare.baselineUs);
    std::printf("goal edit: %.2fx against 3x: %s\n", ratio, ratio <= 3.0 ? "met" : "missed");
    std::fflush(stdout);
    return 0;
}
