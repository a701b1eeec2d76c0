// The board selection's BSPs from disk: a folder the user picks, or one the
// BSP tool Tarvix makes from a part number in a temporary folder.

#include "app_framework/windows/vxdialogs.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/programs/runner.h"
#include "manifests/bspinstance.h"
#include "shared_widgets/boards/boardselectionwidget.h"
#include "shared_widgets/boards/nbkimportbspapp.h"
#include "shared_widgets/boards/targetdirectory.h"
#include "shared_widgets/boards/tarvixwaitdialog.h"
#include "shared_widgets/boards/temporarybspguard.h"
#include "shared_widgets/boards/temporarystoragebsps.h"
#include "shared_widgets/console/levelconversions.h"

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using nbkqueryapi::QueryAPIError;
using nbkqueryapi::QueryAPIErrorList;
using nbkqueryapi::Runner;
using nimbar::config_toolkit::VxDialogs;

namespace {

constexpr int kTarvixCancelled = 198;
constexpr int kTarvixFailed = 199;

} // namespace

void BoardSelectionWidget::importPressed()
{
    m_importer->open();
}

void BoardSelectionWidget::directorySelected(QDir importDir)
{
    addImportedBsp(importDir);
}

bool BoardSelectionWidget::addImportedBsp(const QDir& directory)
{
    if (directory.isEmpty())
        return false;
    const QString path = directory.absolutePath();
    for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
        const QTreeWidgetItem* row = *it;
        if (rowType(row) == ImportedBspItem && row->data(0, IdRole).toString() == path)
            return false;
    }

    QueryAPIErrorList errors;
    const std::shared_ptr<nbkqueryapi::BspInstance> instance = loadBspInstance(errors, directory);
    if (!instance) {
        QString text;
        for (const QueryAPIError& error : qAsConst(errors))
            text += QString::fromUtf8(error.what()) + QLatin1Char('\n');
        VxDialogs::instance().critical(this, tr("Error"), text);
        return false;
    }
    if (!flagForKind(instance->format(), m_options.allowOldBspFormat, m_options.allowNewBspFormat)) {
        VxDialogs::instance().critical(
            this, tr("Error"),
            tr("This directory either does not contain a BSP, or the BSP is in an unsupported format."));
        return false;
    }

    auto* row = new QTreeWidgetItem(categoryRow(tr("Import")));
    row->setText(0, stripTargetPrefix(directory.dirName()));
    row->setData(0, IdRole, path);
    row->setData(0, TypeRole, QVariant::fromValue(ImportedBspItem));
    row->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    tree()->setCurrentItem(row);
    return true;
}

void BoardSelectionWidget::createPressed()
{
    // The button is hidden without a storage, but a call may still come.
    if (!m_storage)
        return;
    const QString folder = m_storage->createTemporaryDirectory();
    if (folder.isEmpty()) {
        // Without it the tool would have nowhere to write, and the search
        // for its result would look in the working folder instead.
        VxDialogs::instance().critical(this, tr("Error"), tr("Failed to launch Tarvix."));
        return;
    }
    TemporaryBspGuard guard(m_storage, folder);

    // Its own process group, so that a cancel reaches whatever the tool
    // started; its output is not used and is dropped as it comes.
    Runner runner;
    runner.setCancellable(true);
    runner.setOutputMode(true, false);
    runner.run(m_storage->bspToolPath(), {QStringLiteral("--create-from-mpn"), folder}, false);
    if (!runner.errorMessage().isEmpty()) {
        VxDialogs::instance().critical(this, tr("Error"), tr("Failed to launch Tarvix."));
        return;
    }

    bool cancelled = false;
    TarvixWaitDialog wait(this, tr("Waiting for the Tarvix to be completed."),
                          tr("This dialog will close when Tarvix finishes running."));
    connect(&runner, &Runner::finished, &wait, &TarvixWaitDialog::finish);
    connect(&wait, &TarvixWaitDialog::cancelRequested, &runner, [&runner, &cancelled] {
        cancelled = true;
        runner.sendQuitSignal();
    });
    VxDialogs::instance().execDialog(&wait);

    // A run still going (the dialog was closed another way) ends with the
    // runner, which kills its group; a cancelled one is not reported.
    if (cancelled || runner.running())
        return;
    if (runner.crashed()) {
        VxDialogs::instance().critical(this, tr("Error"), tr("Tarvix crashed."));
        return;
    }
    switch (runner.exitCode()) {
    case 0: {
        const QString target = findTargetDirectory(folder);
        if (target.isEmpty()) {
            VxDialogs::instance().critical(this, tr("Error"),
                                           tr("BSP hasn't been created in the temporary directory."));
            return;
        }
        // Kept only once its row stands; a BSP that does not load or is
        // refused leaves no folder behind.
        if (addImportedBsp(QDir(target)))
            guard.release();
        return;
    }
    case kTarvixCancelled:
        return;
    case kTarvixFailed:
        VxDialogs::instance().critical(this, tr("Error"), tr("Failed to create a BSP."));
        return;
    default:
        VxDialogs::instance().critical(this, tr("Error"),
                                       tr("Tarvix returned an error code {%1}.").arg(runner.exitCode()));
        return;
    }
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
