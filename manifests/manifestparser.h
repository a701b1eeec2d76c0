#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/capabilitydef.h"
#include "manifests/itemkey.h"
#include "manifests/manifestgroup.h"
#include "manifests/manifestxmltree.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Logger;

// One pair of a dependencies manifest.
struct ItemDependency
{
    std::shared_ptr<const ItemKey> depender;
    std::shared_ptr<const ItemKey> dependee;
};

// Reads one application, board, middleware or dependencies manifest into
// groups with their items, or dependency pairs. Lenient: unknown nodes are
// reported and ignored, a group or version with a missing field is reported
// and skipped. Construct, connect, `parse` once, read the results.
class ManifestParser : public QObject
{
    Q_OBJECT

public:
    ManifestParser(Logger* logger, const QUrl& url, const QByteArray& content, QueryAPIErrorList* errors,
                   int precedence, QVector<CapabilityDef> capabilities);
    ~ManifestParser() override;

    // False when the document could not be read or any group, version or
    // depender failed. Never throws.
    bool parse();

    const QVector<std::shared_ptr<ManifestGroup>>& groups() const { return m_groups; }
    const QVector<ItemDependency>& dependencies() const { return m_dependencies; }
    // Keys of the versions left out because flow version 1 is their only one.
    const QSet<ItemKey>& fv1OnlyItems() const { return m_fv1OnlyItems; }

signals:
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);

private:
    using NodeId = ManifestXmlTree::NodeId;
    struct Kind;

    bool parseGroups(const Kind& kind);
    bool parseDependencies();
    std::shared_ptr<ManifestGroup> readAppGroup(NodeId element, QString& id);
    std::shared_ptr<ManifestGroup> readBoardGroup(NodeId element, QString& id);
    std::shared_ptr<ManifestGroup> readLibGroup(NodeId element, QString& id);
    // The fields a board and a library version share, read in the order
    // their errors are reported.
    struct PackageVersion
    {
        QString commit;
        QString description;
        QVector<int> flowVersions;
        QString prefix;
        Version toolsMin;
        Version toolsMax;
    };
    PackageVersion readPackageVersion(NodeId version, QString& num);
    ManifestItemPtr readAppVersion(NodeId version, const std::shared_ptr<ManifestGroup>& group, QString& num);
    ManifestItemPtr readBoardVersion(NodeId version, const std::shared_ptr<ManifestGroup>& group, QString& num);
    ManifestItemPtr readLibVersion(NodeId version, const std::shared_ptr<ManifestGroup>& group, QString& num);

    QString childText(NodeId parent, const QString& name, bool required);
    QString readCommit(NodeId version, const QString& label);
    QPair<QString, QString> readChips(NodeId board, const QString& id);
    bool readBoolAttribute(NodeId element, const QString& name) const;
    QStringList readListAttribute(NodeId element, const QString& name) const;
    QVector<int> readFlowVersions(NodeId element) const;
    int readDefaultLocation(NodeId element, const QString& name, const QString& fallback);
    int readLibraryType(NodeId element, const QString& name) const;
    Version readVersionAttribute(NodeId element, const QString& name, const QString& fallback);
    Version parseVersionText(const QString& text);
    bool checkUnknownNodes(NodeId element);
    void checkCapabilityTokens(const ManifestGroup& group);
    void discardEmptyGroup(const ManifestGroup& group, const QVector<QVector<int>>& flowVersionLists);

    void reportError(const QString& message, int line, int severity);
    void addError(int severity, const QString& text);
    void logStartStep(int level, const QString& text);
    void logFinishStep(int level, const QString& text, bool success);
    // True when a verbose message reaches anybody: a logger or a receiver.
    bool verboseObserved() const;
    void logVerboseOutput(int level, const QString& text);
    void log(int severity, int detail, const QString& text);
    QString urlText() const;

    Logger* m_logger;
    QUrl m_url;
    QueryAPIErrorList* m_errors;
    QByteArray m_content;
    QVector<std::shared_ptr<ManifestGroup>> m_groups;
    QVector<ItemDependency> m_dependencies;
    int m_precedence;
    QVector<CapabilityDef> m_capabilities;
    QSet<ItemKey> m_fv1OnlyItems;
    int m_currentLine = 0;
    ManifestXmlTree m_tree;
    QString m_urlText;
    // Version attribute texts already read well.
    QHash<QString, Version> m_versions;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
