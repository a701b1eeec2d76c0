#pragma once

// The demo configurator's "Parameters" tab: a parameter view over the
// parameters of a demo block, read from a parameter file, beside a property
// grid over the demo document's groups (so grid edits are document edits
// with undo).
//
//   demo::DemoParametersPage page(window.tabs(), &document.configuration);
//   QVERIFY_VX(page.loadStatus());
//
// The page is the view's host as a configurator is: it keeps the records,
// applies a commit or a reset to them and rebuilds the view; go-to and launch
// requests are only recorded.

#include "configurator_core/notices/vxnoticeset.h"
#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/values/vxerror.h"
#include "xml_documents/params/vxparam.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <vector>

class QSplitter;
class QTabWidget;

namespace nimbar {
namespace config_toolkit {
class VxPropertyGrid;
namespace paramview {
class VxParamViewWidget;
} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar

namespace demo {

class DemoConfiguration;

using nimbar::config_toolkit::VxError;
using nimbar::config_toolkit::VxNoticeSet;
using nimbar::config_toolkit::VxProperties;
using nimbar::config_toolkit::VxPropertyGrid;
using nimbar::config_toolkit::paramview::VxParamViewWidget;
using nimbar::thrift::VxParam;

// The parameter file of the page.
QString demoParametersPath();
// The parameters of a parameter file (a personality record in Thrift's JSON
// form); image paths relative to the file's folder.
VxError readDemoParameters(const QString& path, std::vector<VxParam>* params);

class DemoParametersPage : public QObject
{
    Q_OBJECT

public:
    DemoParametersPage(QTabWidget* tabs, DemoConfiguration* configuration, QObject* parent = nullptr);
    ~DemoParametersPage() override;

    static const QString& deviceId();
    static const QString& infoId();

    const VxError& loadStatus() const { return m_loadStatus; }
    QSplitter* splitter() const { return m_splitter; }
    VxParamViewWidget* view() const { return m_view; }
    VxPropertyGrid* grid() const { return m_grid; }
    const std::vector<VxParam>& params() const { return m_params; }

    // Shows the records again (the host's rebuild).
    void refresh();

    // What reached the host, one line per call: "commit <id> <old> -> <new>",
    // "goto-signal <device> <signal>", "goto-resource <name>",
    // "launch <path> <args>", "reset <device> <info> <name>".
    QStringList calls;
    // The ids the selection handler received, in order.
    QStringList selections;

private:
    void commit(const VxParam& param, const QString& value);

    QSplitter* m_splitter;
    VxParamViewWidget* m_view;
    VxPropertyGrid* m_grid;
    VxProperties m_gridGroups;
    std::vector<VxParam> m_loaded;
    std::vector<VxParam> m_params;
    QMap<QString, VxNoticeSet> m_notices;
    VxError m_loadStatus;
};

} // namespace demo
