#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AssetRequest;
class QueryAPIErrorList;

// A BSP's "props.json": the whole JSON object, read and written whole, with
// typed access to the properties section "opt"/"props". Keys it does not
// know, anywhere in the file, survive a save; each setter changes only its
// own key, in memory until save().
//
// Every operation that returns bool gives false only after appending an
// ERROR to the error list given at construction (no duplicates).
class BspJson : public QObject
{
    Q_OBJECT

public:
    // `errors` is not owned and must outlive the document.
    explicit BspJson(QueryAPIErrorList* errors, QObject* parent = nullptr);

    // Reads the file, up to 16 MiB. A path where no file exists loads as an
    // empty, valid document (the previous content stays).
    bool load(const QString& path);
    // Replaces the file at the loaded path whole; a failed save leaves the
    // old file as it was. A file that is a link leading out of its folder is
    // refused, not written through.
    bool save();

    // The properties section; empty when absent.
    bool props(QVariantMap& props);
    void setProps(const QVariantMap& props);

    // Single properties. Absent: "deps_dir" gives "deps", the others leave
    // their output as it was. "deps_dir" and each "ignore_dirs" entry name a
    // folder inside the BSP: an absolute path, one that climbs out with
    // "..", an empty one or "." is a malformed section.
    bool capabilities(QStringList& capabilities);
    bool chips(QVariantMap& chips);
    bool depsDir(QString& depsDir);
    bool ignoreDirs(QStringList& ignoreDirs);

    bool setCapabilities(const QStringList& capabilities);
    bool setChips(const QVariantMap& chips);
    bool setMinTools(const QString& minTools);
    bool setTemplate(const QString& id, const QString& version);
    // "dependencies": display name to commit, a later request of the same
    // display name replacing an earlier one.
    bool setDependencies(const QVector<std::shared_ptr<const AssetRequest>>& dependencies);

    const QString& path() const { return m_path; }
    const QVariantMap& document() const { return m_document; }

private:
    void addError(const QString& text);
    void sectionError(const QString& key);
    bool storeProperty(const QString& key, const QVariant& value);
    // Reads the property `key` into `value` with `convert`; an absent key
    // leaves `value` as it was.
    template <typename T> bool readProperty(const QString& key, T& value, T (QVariant::*convert)() const);

    QueryAPIErrorList* m_errors;
    QString m_path;
    QVariantMap m_document;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
