#pragma once

// The smallest complete document for the toolkit's file and undo tests: one
// group with a name and a size, stored as compact JSON
// {"format", "name", "size"}; "application" and "version" in a file stand in
// for another writer's record.
//
//   vxtest::TinyDocument document;                 // format 1, tools 1.0.0
//   vxtest::TinyDocumentFileManager manager(&document);
//   writeBytes(path, vxtest::TinyDocumentFileManager::documentBytes("beta", 8));
//   manager.open(path);

#include "configurator_core/files/vxconfigfilemanagerbase.h"
#include "configurator_core/properties/vxconfigurationbase.h"
#include "configurator_core/properties/vxproperties.h"
#include "configurator_core/properties/vxpropertystring.h"
#include "configurator_core/properties/vxpropertyuint.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace vxtest {

class TinyDocument : public nimbar::config_toolkit::VxConfigurationBase
{
public:
    // `format`: the file format this build writes; then the writing tool's version.
    explicit TinyDocument(int format = 1, int major = 1, int minor = 0, int patch = 0)
        : VxConfigurationBase(major, minor, patch, nullptr, format)
        , group(QStringLiteral("grp"), QStringLiteral("Group"))
        , name(QStringLiteral("name"), QStringLiteral("Name"), QStringLiteral("alpha"))
        , size(QStringLiteral("size"), QStringLiteral("Size"), 16)
    {
        using nimbar::config_toolkit::VxProperties;
        group.addProperty(&name);
        group.addProperty(&size);
        // As the policy configuration does: any value change marks the
        // document modified, and a widget edit is described in words.
        QObject::connect(&group, &VxProperties::propertyValueChanged, this, [this] { setModified(true); });
        QObject::connect(&group, &VxProperties::senderPropertyValueChanged, this,
                         [this](const QString&, const QString&, const QString& property, const QString&,
                                const QString& oldText, const QString& newText) {
                             emit configurationChanged(
                                 QStringLiteral("%1 changed from '%2' to '%3'").arg(property, oldText, newText), 0);
                         });
        QObject::connect(this, &VxConfigurationBase::configLoaded, &group, &VxProperties::onConfigLoaded);
    }

    void resetToDefaults() override { group.resetToDefaults(); }

    // An edit made by code rather than a widget: the name changes and the
    // document is modified.
    void edit(const QString& text)
    {
        name.setValue(text);
        setModified(true);
    }

    nimbar::config_toolkit::VxProperties group;
    nimbar::config_toolkit::VxPropertyString name;
    nimbar::config_toolkit::VxPropertyUInt size;
};

class TinyDocumentFileManager : public nimbar::config_toolkit::VxConfigFileManagerBase
{
public:
    explicit TinyDocumentFileManager(TinyDocument* document)
        : VxConfigFileManagerBase(document)
        , m_document(document)
    { }

    QString fileExtension() const override { return QStringLiteral(".json"); }

    nimbar::config_toolkit::VxResult<QByteArray> serialize() override
    {
        using nimbar::config_toolkit::VxError;
        const nimbar::config_toolkit::VxResult<QByteArray> base = VxConfigFileManagerBase::serialize();
        if (!base.isSuccess())
            return base;
        if (failSerialize)
            return VxError(-1, QStringLiteral("serialization refused"));
        ++serializations;
        return documentBytes(m_document->name.typedValue(), m_document->size.typedValue(),
                             m_document->formatVersion());
    }

    nimbar::config_toolkit::VxResult<nimbar::config_toolkit::VxLastSavedWithInfo>
    deserialize(const QByteArray& bytes) override
    {
        using nimbar::config_toolkit::VxError;
        using nimbar::config_toolkit::VxLastSavedWithInfo;
        using nimbar::config_toolkit::VxVersion;
        const QJsonObject object = QJsonDocument::fromJson(bytes).object();
        if (!object.contains(QLatin1String("name")))
            return VxError(-1, QStringLiteral("not a test document"));
        m_document->name.setValue(object.value(QLatin1String("name")).toString());
        m_document->size.setValue(quint32(object.value(QLatin1String("size")).toInt()));
        const VxLastSavedWithInfo current = currentSavedWithInfo();
        VxVersion version = current.version();
        if (object.contains(QLatin1String("version")))
            version = VxVersion::fromString(object.value(QLatin1String("version")).toString()).value();
        return VxLastSavedWithInfo(current.toolsPackage(),
                                   object.value(QLatin1String("application")).toString(current.application()), version,
                                   object.value(QLatin1String("format")).toInt());
    }

    // The bytes this manager writes; `extra` members go in beside them.
    static QByteArray documentBytes(const QString& name, quint32 size = 16, int format = 1,
                                    const QJsonObject& extra = {})
    {
        QJsonObject object = extra;
        object.insert(QLatin1String("format"), format);
        object.insert(QLatin1String("name"), name);
        object.insert(QLatin1String("size"), int(size));
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }

    int serializations = 0;
    bool failSerialize = false;

private:
    TinyDocument* m_document;
};

// Writes the bytes to the file at `path`; false when that failed.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace vxtest
