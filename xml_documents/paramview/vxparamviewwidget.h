#pragma once

#include "xml_documents/params/vxparam.h"

#include <QHash>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QToolBar;
class QTreeWidgetItem;

namespace nimbar {
namespace config_toolkit {

class VxFilterBox;
class VxNoticeSet;

namespace paramview {

class VxTreeWidget;

using nimbar::thrift::VxCustomToolInfo;
using nimbar::thrift::VxParam;

// Item data of the parameter rows.
enum ParamItemRole {
    ParamIdRole = Qt::UserRole, // the parameter's id; "GROUP: <name>" for a group row
    ParamRole = Qt::UserRole + 1, // the row's VxParam
    FilterTextRole = Qt::UserRole + 2, // what the filter searches
};

// Shows the parameters of one object (a device, a block) as a Name/Value
// tree, grouped one level deep by the parameters' group, with an editor per
// type in the value cell, a filter, reset, collapse and expand, and notice
// icons with tips. It never changes a parameter: edits, go-to requests, tool
// launches, resets and the current parameter reach the host through six
// handlers, and the host rebuilds the view with setParams. A rebuild keeps
// the current row, the collapsed groups and the scroll position.
class VxParamViewWidget : public QWidget
{
    Q_OBJECT

public:
    using CommitUserEditHandler = std::function<void(VxParam param, QString paramValue)>;
    using GotoLocationHandler = std::function<void(QString deviceId, QString signalId)>;
    using GotoResourceHandler = std::function<void(QString identifierName)>;
    using LaunchCustomToolHandler = std::function<void(VxCustomToolInfo info)>;
    using ResetToDefaultsHandler = std::function<void(QString infoDeviceId, QString infoId, QString infoDisplayName)>;
    using SelectionChangedHandler = std::function<void(VxParam param)>;
    using NoticeProvider
        = std::function<const VxNoticeSet*(const QString& deviceId, const QString& infoId, const QString& paramId)>;

    // The prefix of group row ids.
    static const QString& groupIdPrefix();

    explicit VxParamViewWidget(QWidget* parent = nullptr);
    ~VxParamViewWidget() override;

    // Rebuilds the tree. Called again while a rebuild runs (a host that
    // rebuilds from the commit that the rebuild's focus change caused), the
    // latest call is kept and applied once the running rebuild ends.
    void setParams(const QString& deviceId, const QString& infoId, const QString& infoDisplayName, bool resetEnabled,
                   const std::vector<VxParam>& params, bool readOnly);
    // Redecorates every parameter row with the provider's notices; a null set counts as empty.
    void updateNotices(const NoticeProvider& provider);
    void updateNotices(const QString& paramId, const VxNoticeSet& notices);
    bool selectParam(const QString& paramId);
    VxParam currentParam() const;

    void setCommitUserEditHandler(CommitUserEditHandler handler) { m_commitUserEditHandler = std::move(handler); }
    void setGotoLocationHandler(GotoLocationHandler handler) { m_gotoLocationHandler = std::move(handler); }
    void setGotoResourceHandler(GotoResourceHandler handler) { m_gotoResourceHandler = std::move(handler); }
    void setLaunchCustomToolHandler(LaunchCustomToolHandler handler) { m_launchCustomToolHandler = std::move(handler); }
    void setResetToDefaultsHandler(ResetToDefaultsHandler handler);
    void setSelectionChangedHandler(SelectionChangedHandler handler) { m_selectionChangedHandler = std::move(handler); }

    QSize sizeHint() const override;

    VxTreeWidget* tree() const { return m_tree; }
    VxFilterBox* filterBox() const { return m_filterBox; }
    QToolBar* toolBar() const { return m_toolBar; }
    QAction* resetAction() const { return m_resetAction; }
    QAction* collapseAction() const { return m_collapseAction; }
    QAction* expandAction() const { return m_expandAction; }
    QAction* separatorAction() const { return m_separatorAction; }
    const std::vector<VxParam>& params() const { return m_params; }

    // Rows and their texts.
    using RowEditors = std::vector<std::pair<QTreeWidgetItem*, QWidget*>>;
    QTreeWidgetItem* createParamItem(RowEditors& editors, const VxParam& param, bool readOnly);
    QTreeWidgetItem* createGroupItem(const QString& name, int columnCount);
    static bool isGroupItem(const QTreeWidgetItem* item);
    std::vector<std::pair<QString, QIcon>> paramValueItems(const VxParam& param) const;
    QString paramValueText(const VxParam& param) const;
    // The number with at most 6 decimals, without trailing zeros: 2.5, 2, 0.
    static QString formatNumber(double value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void resetToDefaultsActionHandler();
    void collapseAll();
    void expandAll();
    void setFilter(const QString& text);
    void updateSelection(QTreeWidgetItem* item);
    void handleParamEditorValueChanged();
    void updateSelectionFromWidget();
    void restoreScrollPostion();
    void currentItemChanged();
    void handleCommitUserEditHandler(const VxParam& param, const QString& paramValue);
    void handleGotoLocation(const QString& deviceId, const QString& signalId);
    void handleGotoResource(const QString& identifierName);
    void handleLaunchCustomTool(const VxCustomToolInfo& info);
    void handleResetToDefaults(const QString& infoDeviceId, const QString& infoId, const QString& infoDisplayName);
    void handleSelectionChanged(const VxParam& param);

private:
    struct Request;

    void rebuild(const Request& request);
    QWidget* createEditor(const VxParam& param, bool readOnly);
    QWidget* createDocEditor(const VxParam& param);
    void openLink(const QString& link);
    // The first stored parameter with the id; null when none.
    const VxParam* findParam(const QString& id) const;
    bool choiceNamesContain(const VxParam& param, const QString& filter);
    void decorate(QTreeWidgetItem* item, const VxParam& param, const VxNoticeSet& notices);
    void writeViewState();
    void readViewState();

    bool m_readOnly = false;
    QString m_infoId;
    QString m_infoDisplayName;
    QString m_infoDeviceId;
    std::vector<VxParam> m_params;
    CommitUserEditHandler m_commitUserEditHandler;
    GotoLocationHandler m_gotoLocationHandler;
    GotoResourceHandler m_gotoResourceHandler;
    LaunchCustomToolHandler m_launchCustomToolHandler;
    ResetToDefaultsHandler m_resetToDefaultsHandler;
    SelectionChangedHandler m_selectionChangedHandler;
    QAction* m_resetAction;
    QAction* m_separatorAction = nullptr;
    QAction* m_collapseAction;
    QAction* m_expandAction;
    VxFilterBox* m_filterBox;
    QToolBar* m_toolBar;
    VxTreeWidget* m_tree;

    // Lookups by id find the first stored parameter.
    QHash<QString, int> m_paramIndex;
    // The choices' display names of a parameter, joined with line breaks,
    // made when the filter first needs them.
    QHash<int, QString> m_choiceNames;
    // The descriptions of the parameters shown, made safe for their tips, by
    // their text.
    QHash<QString, QString> m_descriptionHtml;
    bool m_rebuilding = false;
    std::unique_ptr<Request> m_pending;
};

} // namespace paramview
} // namespace config_toolkit
} // namespace nimbar
