/*
 * Builds the Parameters tab: a splitter with a parameter view and a property grid, added to the
 * given tab widget. The constructor reads the parameter records once into m_loaded and copies them
 * into m_params as the working set. It sets up fixed notices keyed by parameter id and wires the
 * view's handlers. Commits and resets change m_params and then call refresh; go-to, launch and
 * selection requests are only appended to calls or selections. The grid is bound to the
 * configuration's own groups, so its edits go straight to the document, and refresh is the one
 * place that hands m_params and the notices to the view.
 */
#include "app_framework/windows/tests/demo/demoparameterspage.h"

#include "app_framework/windows/tests/demo/democonfiguration.h"
#include "configurator_core/notices/vxgenericlocation.h"
#include "configurator_core/notices/vxnoticetype.h"
#include "xml_documents/params/vxrecordio.h"
#include "xml_documents/paramview/vxparamviewwidget.h"
#include "xml_documents/propertygrid/vxpropertygrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>

#include <memory>

namespace demo {

using namespace nimbar::config_toolkit;
using nimbar::thrift::VxParamType;
using nimbar::thrift::VxPersonality;

QString demoParametersPath()
{
    return QStringLiteral(SENTREL_DEMO_PARAMETERS_FILE);
}

// Returns the open or parse error as it is and leaves *params untouched; the records are moved out
// only after both steps succeed.
VxError readDemoParameters(const QString& path, std::vector<VxParam>* params)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return VxError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    VxPersonality personality;
    const VxError status = readRecord(file.readAll(), VxRecordFormat::Json, personality);
    if (!status.isSuccess())
        return status;
    // Each non-empty image value is resolved against the file's folder, so the view finds it
    // whatever the working directory. For example, "img/pin.png" in a file under /data/demo
    // becomes "/data/demo/img/pin.png", while an absolute value stays as it is.
    const QDir folder = QFileInfo(path).absoluteDir();
    for (VxParam& param : personality.parameters) {
        if (param.type == VxParamType::IMAGE && !param.value.empty())
            param.value = folder.absoluteFilePath(QString::fromStdString(param.value)).toStdString();
    }
    *params = std::move(personality.parameters);
    return VxError::success();
}

const QString& DemoParametersPage::deviceId()
{
    // A function-local static gives callers a reference that stays valid for the program's life.
    static const QString id = QStringLiteral("demo_device");
    return id;
}

const QString& DemoParametersPage::infoId()
{
    static const QString id = QStringLiteral("uart_0");
    return id;
}

// m_splitter is declared before m_view and m_grid, so it already exists when both are created with
// it as their parent.
DemoParametersPage::DemoParametersPage(QTabWidget* tabs, DemoConfiguration* configuration, QObject* parent)
    : QObject(parent)
    , m_splitter(new QSplitter(tabs))
    , m_view(new VxParamViewWidget(m_splitter))
    , m_grid(new VxPropertyGrid(m_splitter))
    , m_gridGroups(QStringLiteral("demo"), QStringLiteral("Demo"))
{
    m_splitter->setObjectName(QStringLiteral("demoParameters"));
    m_splitter->addWidget(m_view);
    m_splitter->addWidget(m_grid);
    // The factors 3 and 2 give the view about three fifths of any extra width.
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 2);
    tabs->addTab(m_splitter, tr("Parameters"));

    // A failed read leaves m_loaded empty and keeps the reason; the page still builds, with no
    // parameters, so callers check loadStatus.
    m_loadStatus = readDemoParameters(demoParametersPath(), &m_loaded);
    // m_params is the edited copy, and a reset restores it from m_loaded.
    m_params = m_loaded;

    // Notices a configurator would derive from the values.
    const auto at = [](const QString& id) { return std::make_shared<VxGenericLocation>(id, QStringList {id}); };
    // The map key is the parameter id, the only argument refresh's lookup uses.
    m_notices[QStringLiteral("divider")].add(VxNoticeType::warning(), at(QStringLiteral("divider")),
                                             tr("A divider of 4 clocks the block above its 10 MHz limit."));
    m_notices[QStringLiteral("tx_pin")].add(VxNoticeType::task(), at(QStringLiteral("tx_pin")),
                                            tr("Connect the pin on the board."));

    m_view->setCommitUserEditHandler([this](const VxParam& param, const QString& value) { commit(param, value); });
    m_view->setGotoLocationHandler([this](const QString& device, const QString& signal) {
        calls << QStringLiteral("goto-signal %1 %2").arg(device, signal);
    });
    m_view->setGotoResourceHandler(
        [this](const QString& name) { calls << QStringLiteral("goto-resource %1").arg(name); });
    m_view->setLaunchCustomToolHandler([this](const nimbar::thrift::VxCustomToolInfo& info) {
        QStringList args;
        for (const std::string& arg : info.cmdArgs)
            args << QString::fromStdString(arg);
        calls << QStringLiteral("launch %1 %2").arg(QString::fromStdString(info.path), args.join(QLatin1Char(' ')));
    });
    // Any reset restores every record from m_loaded, whatever name it names.
    m_view->setResetToDefaultsHandler([this](const QString& device, const QString& info, const QString& name) {
        calls << QStringLiteral("reset %1 %2 %3").arg(device, info, name);
        m_params = m_loaded;
        refresh();
    });
    m_view->setSelectionChangedHandler(
        [this](const VxParam& param) { selections << QString::fromStdString(param.id); });

    // The grid edits the document's own groups. Its address shows in
    // hexadecimal, and the key list is a multiple choice of the known keys.
    configuration->address.options().setHexadecimal();
    configuration->keyList.setItems(
        {VxEnumItem(QStringLiteral("signing"), QStringLiteral("signing"), QStringLiteral("signing")),
         VxEnumItem(QStringLiteral("encryption"), QStringLiteral("encryption"), QStringLiteral("encryption")),
         VxEnumItem(QStringLiteral("debug"), QStringLiteral("debug"), QStringLiteral("debug"))});
    // Copies the key list's value into its selection, now and on every valueChanged, so undo, redo
    // and loads keep the choices in step.
    const auto syncSelection
        = [configuration] { configuration->keyList.setSelection(configuration->keyList.typedValue()); };
    syncSelection();
    connect(&configuration->keyList, &VxProperty::valueChanged, this, syncSelection);
    // The groups appear in the grid in this order.
    for (VxProperties* group : {&configuration->target, &configuration->keys, &configuration->misc})
        m_gridGroups.addGroup(group);
    m_grid->setProperties(&m_gridGroups);
    // Loads, undo and redo change the values behind the grid.
    connect(configuration, &VxConfigurationBase::configLoaded, m_grid,
            [this] { m_grid->tree()->viewport()->update(); });

    // Runs after the handlers are set, so the first build already has them.
    refresh();
}

DemoParametersPage::~DemoParametersPage() = default;

void DemoParametersPage::refresh()
{
    m_view->setParams(deviceId(), infoId(), tr("UART 0"), true, m_params, false);
    // Ids with no notices get null. The pointer points into m_notices, which nothing changes after
    // construction.
    m_view->updateNotices([this](const QString&, const QString&, const QString& id) -> const VxNoticeSet* {
        const auto it = m_notices.constFind(id);
        return it == m_notices.constEnd() ? nullptr : &*it;
    });
}

// The logged old value is the one the view passed in, not the stored one.
void DemoParametersPage::commit(const VxParam& param, const QString& value)
{
    calls << QStringLiteral("commit %1 %2 -> %3")
                 .arg(QString::fromStdString(param.id), QString::fromStdString(param.value), value);
    // Only the first record with a matching id is updated. If none matches, nothing changes, but
    // the call is still logged and the view is still rebuilt.
    for (VxParam& stored : m_params) {
        if (stored.id == param.id) {
            stored.value = value.toStdString();
            break;
        }
    }
    refresh();
}

} // namespace demo
