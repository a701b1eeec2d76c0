#pragma once

#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The "props.json" of a BSP template asset, parsed once: a decision tree
// over device parameters whose leaves name the file lists, dependency sets
// and question sets of a BSP, and the named sets themselves.
//
// Every problem is thrown as std::runtime_error whose what() is the message
// as UTF-8; callers append it to their error list. Nothing a template names
// may lead out of its folder: a file-list source or dependency path that
// leaves the template folder (also through a link), or a destination that
// is absolute or climbs out with "..", fails like any other template error.
class TemplateJson
{
public:
    struct DataNode
    {
        bool leaf = false;
        QString uddKey;
        QHash<QString, std::shared_ptr<DataNode>> children;
        QStringList files;
        QStringList filesInit;
        QStringList deps;
        QStringList components;
        QStringList defines;
    };

    struct Option
    {
        QString name; // component name, or define name
        QString value; // define value; empty for components
        QString display;
        bool isDefault = false;
        QHash<QString, QString> files; // destination (in the BSP) to source (in the template)
    };

    struct Question
    {
        bool isComponent = false;
        QString display;
        QString description;
        bool required = false;
        QVector<Option> options;
    };

    struct Result
    {
        QHash<QString, QString> files;
        QHash<QString, QString> filesInit;
        QStringList deps;
        QVector<Question> components;
        QVector<Question> defines;
    };

    // Parses the template file at `path`; file lists are resolved against its folder.
    explicit TemplateJson(const QString& path);

    // The selection for one device's parameter values; the template is not changed.
    Result evaluate(const QHash<QString, QString>& parameters) const;

    const QDir& folder() const { return m_folder; }
    std::shared_ptr<const DataNode> root() const { return m_root; }
    const QHash<QString, QStringList>& dependencySets() const { return m_dependencySets; }
    const QHash<QString, QVector<Question>>& componentSets() const { return m_componentSets; }
    const QHash<QString, QVector<Question>>& defineSets() const { return m_defineSets; }

    // The parse message: "<path>:<line>:<column>: <text>", the position
    // counted from a byte offset into `bytes`.
    static QString parseMessage(const QString& path, const QByteArray& bytes, int offset, const QString& text);

private:
    QHash<QString, QString> readFileLists(const QStringList& names) const;

    QDir m_folder;
    QString m_path;
    std::shared_ptr<DataNode> m_root;
    QHash<QString, QStringList> m_dependencySets;
    QHash<QString, QVector<Question>> m_componentSets;
    QHash<QString, QVector<Question>> m_defineSets;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
