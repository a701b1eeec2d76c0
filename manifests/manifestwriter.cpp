/*
 * Turns a ManifestDb into the set of manifest files in one folder: app, board, middleware and
 * dependencies XML, a capabilities JSON, and a fixed super-manifest that points at them. Each XML
 * manifest is built in memory by a Document, which opens the root element with version 2.0 and
 * offers helpers that leave out empty values. The per-kind builders walk the db's groups and,
 * inside each group, its items. write runs every builder in turn and passes the bytes to
 * writeManifestFile, which records a failure in the error list and carries on with the next file.
 * Static helpers turn precedence, default location, library type and flow versions into text; a
 * value they do not know gives empty text, so its attribute is left out.
 */
#include "manifests/manifestwriter.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/atomicfile.h"
#include "manifests/appitem.h"
#include "manifests/bspitem.h"
#include "manifests/capabilitiesmanifest.h"
#include "manifests/libitem.h"
#include "manifests/manifestdb.h"

#include <QBuffer>
#include <QSet>
#include <QXmlStreamWriter>

#include <algorithm>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// Each of the three kind lists names its manifest by a relative URI. All three name the same
// dependencies and capabilities files, which write produces next to this super-manifest in the
// same folder.
const char kSuperManifest[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<super-manifest version=\"2.0\">\n"
                              "  <app-manifest-list>\n"
                              "    <app-manifest dependency-url=\"dependencies-manifest.xml\" "
                              "capability-url=\"capabilities-manifest.json\">\n"
                              "      <uri>app-manifest.xml</uri>\n"
                              "    </app-manifest>\n"
                              "  </app-manifest-list>\n"
                              "  <board-manifest-list>\n"
                              "    <board-manifest dependency-url=\"dependencies-manifest.xml\" "
                              "capability-url=\"capabilities-manifest.json\">\n"
                              "      <uri>board-manifest.xml</uri>\n"
                              "    </board-manifest>\n"
                              "  </board-manifest-list>\n"
                              "  <middleware-manifest-list>\n"
                              "    <middleware-manifest dependency-url=\"dependencies-manifest.xml\" "
                              "capability-url=\"capabilities-manifest.json\">\n"
                              "      <uri>middleware-manifest.xml</uri>\n"
                              "    </middleware-manifest>\n"
                              "  </middleware-manifest-list>\n"
                              "</super-manifest>\n";

// One XML manifest being built in memory, with the writing steps all four
// manifests share.
class Document
{
public:
    // Leaves the root element open so the builders can add their group elements under it.
    // Formatting indents by two spaces, so the output is stable and readable text.
    explicit Document(const QString& root)
    {
        m_buffer.open(QIODevice::WriteOnly);
        m_xml.setDevice(&m_buffer);
        m_xml.setAutoFormatting(true);
        m_xml.setAutoFormattingIndent(2);
        m_xml.writeStartDocument();
        m_xml.writeStartElement(root);
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
    }

    // writeEndDocument closes every element that is still open, the root included, so builders
    // never close the root themselves. The buffer then holds the whole document.
    QByteArray finish()
    {
        m_xml.writeEndDocument();
        return m_buffer.data();
    }

    QXmlStreamWriter& xml() { return m_xml; }

    // An empty value writes nothing, so an optional field that is unset leaves no attribute behind
    // rather than an empty one.
    void attributeIfNotEmpty(const QString& name, const QString& value)
    {
        if (!value.isEmpty())
            m_xml.writeAttribute(name, value);
    }
    void textElementIfNotEmpty(const QString& name, const QString& text)
    {
        if (!text.isEmpty())
            m_xml.writeTextElement(name, text);
    }
    // A version whose major, minor and patch are all zero counts as unset and is not written. Any
    // nonzero part writes the whole version, for example 0.0.1.
    void versionAttribute(const QString& name, const Version& version)
    {
        if (version.major > 0 || version.minor > 0 || version.patch > 0)
            m_xml.writeAttribute(name, version.text(true));
    }
    // The element is written even for an empty URI. The text is the fully percent-encoded form,
    // read back as Latin-1 because the encoding is ASCII only.
    void uriElement(const QString& name, const QUrl& uri)
    {
        m_xml.writeTextElement(name, QString::fromLatin1(uri.toEncoded(QUrl::FullyEncoded)));
    }

private:
    QBuffer m_buffer;
    QXmlStreamWriter m_xml;
};

// A board's or library's version element up to its kind's own attributes.
void startVersionElement(Document& document, const ManifestItem& item)
{
    // Leaves the version element open with only its shared attributes, so the caller can add its
    // kind's own attributes. finishVersionElement must follow, because it writes the rest and
    // closes the element.
    document.xml().writeStartElement(QStringLiteral("version"));
    document.attributeIfNotEmpty(QStringLiteral("flow_version"), ManifestWriter::flowVersionsText(item.flowVersions()));
    document.attributeIfNotEmpty(QStringLiteral("prefix"), item.prefix());
    document.versionAttribute(QStringLiteral("tools_min_version"), item.toolsMinVersion());
    document.versionAttribute(QStringLiteral("tools_max_version"), item.toolsMaxVersion());
}

// The rest of a board's or library's version element after its kind's own attributes.
void finishVersionElement(Document& document, const ManifestItem& item)
{
    QXmlStreamWriter& xml = document.xml();
    // The flag is written as "1" only when it is set. A false flag leaves no attribute.
    if (item.notForLocking())
        xml.writeAttribute(QStringLiteral("not-for-locking"), QStringLiteral("1"));
    document.attributeIfNotEmpty(QStringLiteral("precedence"), ManifestWriter::precedenceText(item.precedence()));
    // num and commit are always written, even when empty. They come after every attribute because
    // QXmlStreamWriter accepts attributes only before an element's first child or text.
    xml.writeTextElement(QStringLiteral("num"), item.versionNum());
    xml.writeTextElement(QStringLiteral("commit"), item.commit());
    document.textElementIfNotEmpty(QStringLiteral("desc"), item.versionDescription());
    xml.writeEndElement();
}

} // namespace

ManifestWriter::ManifestWriter() = default;

ManifestWriter::~ManifestWriter() = default;

// The cases follow OriginPrecedence: 0 system, 1 pack, 2 local. Any other number gives empty text,
// so the precedence attribute is omitted.
QString ManifestWriter::precedenceText(int precedence)
{
    switch (precedence) {
    case 0:
        return QStringLiteral("system");
    case 1:
        return QStringLiteral("pack");
    case 2:
        return QStringLiteral("local");
    default:
        return QString();
    }
}

// Only the shared and local locations have a name. Any other value gives empty text and no
// default_location attribute.
QString ManifestWriter::defaultLocationText(int location)
{
    switch (location) {
    case DefaultLocationShared:
        return QStringLiteral("shared");
    case DefaultLocationLocal:
        return QStringLiteral("local");
    default:
        return QString();
    }
}

// Only the two device library types have a name. Other types, an ordinary library included, give
// empty text, so no type attribute is written.
QString ManifestWriter::libTypeText(int libType)
{
    switch (libType) {
    case LibTypeDeviceData:
        return QStringLiteral("device_data");
    case LibTypeDeviceSupport:
        return QStringLiteral("device_support");
    default:
        return QString();
    }
}

// The order is fixed and repeats collapse. For example, {FV2, FV1, FV2} gives "1.0,2.0", {FV2}
// gives "2.0", and a list with neither gives "", which drops the flow_version attribute. Other
// numbers are ignored.
QString ManifestWriter::flowVersionsText(const QVector<int>& flowVersions)
{
    QStringList texts;
    if (flowVersions.contains(FV1))
        texts << QStringLiteral("1.0");
    if (flowVersions.contains(FV2))
        texts << QStringLiteral("2.0");
    return texts.join(QLatin1Char(','));
}

// A null db writes nothing and reports nothing. Each file is written on its own, so a failure on
// one still lets the later ones be attempted. The super-manifest goes to super-manifest-fv2.xml.
void ManifestWriter::write(std::shared_ptr<ManifestDb> db, const QVector<CapabilityDef>& extraCapabilityDefs,
                           const QDir& folder, QueryAPIErrorList* errors)
{
    if (!db)
        return;
    writeManifestFile(folder.filePath(QStringLiteral("app-manifest.xml")), appManifest(*db), errors);
    writeManifestFile(folder.filePath(QStringLiteral("board-manifest.xml")), boardManifest(*db), errors);
    writeManifestFile(folder.filePath(QStringLiteral("middleware-manifest.xml")), middlewareManifest(*db), errors);
    writeManifestFile(folder.filePath(QStringLiteral("dependencies-manifest.xml")), dependenciesManifest(*db), errors);
    writeManifestFile(folder.filePath(QStringLiteral("capabilities-manifest.json")),
                      capabilitiesManifest(*db, extraCapabilityDefs), errors);
    writeManifestFile(folder.filePath(QStringLiteral("super-manifest-fv2.xml")), superManifest(), errors);
}

void ManifestWriter::writeManifestFile(const QString& path, const QByteArray& bytes, QueryAPIErrorList* errors)
{
    // On success nothing is reported. On failure the reason text is used for the message.
    QString reason;
    if (writeFileAtomically(path, bytes, &reason))
        return;
    const QString name = QDir::toNativeSeparators(path);
    // The native path is put in front of the reason unless the reason already names it. For
    // example, "disk full" becomes "C:\out\app-manifest.xml: disk full". With no error list the
    // failure is dropped silently.
    const QString text = reason.contains(name) ? reason : name + QStringLiteral(": ") + reason;
    if (errors)
        errors->append(QueryAPIError(QueryAPIError::SeverityError, text), false);
}

// Group attributes go before any child element, for the same QXmlStreamWriter ordering reason as
// in version elements. The versions element is written even when a group has no items.
QByteArray ManifestWriter::appManifest(const ManifestDb& db)
{
    Document document(QStringLiteral("apps"));
    QXmlStreamWriter& xml = document.xml();
    for (const std::shared_ptr<const AppGroup>& group : db.allAppGroups()) {
        xml.writeStartElement(QStringLiteral("app"));
        document.attributeIfNotEmpty(QStringLiteral("req_capabilities_v2"), group->requiredCapabilitiesV2Text());
        document.attributeIfNotEmpty(QStringLiteral("keywords"), group->keywords().join(QLatin1Char(',')));
        document.attributeIfNotEmpty(QStringLiteral("precedence"), precedenceText(group->precedence()));
        xml.writeTextElement(QStringLiteral("name"), group->name());
        xml.writeTextElement(QStringLiteral("id"), group->id());
        document.uriElement(QStringLiteral("uri"), group->uri());
        document.textElementIfNotEmpty(QStringLiteral("description"), group->description());
        document.textElementIfNotEmpty(QStringLiteral("req_capabilities"), group->requiredCapabilitiesText());
        document.textElementIfNotEmpty(QStringLiteral("category"), group->category());
        xml.writeStartElement(QStringLiteral("versions"));
        for (const std::shared_ptr<AppItem>& item : group->appItems()) {
            // App versions have no prefix, commit-independent description or not-for-locking flag,
            // so they do not use the shared start and finish helpers.
            xml.writeStartElement(QStringLiteral("version"));
            document.attributeIfNotEmpty(QStringLiteral("flow_version"), flowVersionsText(item->flowVersions()));
            document.versionAttribute(QStringLiteral("tools_min_version"), item->toolsMinVersion());
            document.versionAttribute(QStringLiteral("tools_max_version"), item->toolsMaxVersion());
            document.attributeIfNotEmpty(QStringLiteral("req_capabilities_per_version"),
                                         item->requiredCapabilitiesPerVersion());
            document.attributeIfNotEmpty(QStringLiteral("req_capabilities_per_version_v2"),
                                         item->requiredCapabilitiesPerVersionV2());
            document.attributeIfNotEmpty(QStringLiteral("precedence"), precedenceText(item->precedence()));
            xml.writeTextElement(QStringLiteral("num"), item->versionNum());
            xml.writeTextElement(QStringLiteral("commit"), item->commit());
            xml.writeEndElement();
        }
        xml.writeEndElement(); // versions
        xml.writeEndElement(); // app
    }
    return document.finish();
}

QByteArray ManifestWriter::boardManifest(const ManifestDb& db)
{
    Document document(QStringLiteral("boards"));
    QXmlStreamWriter& xml = document.xml();
    for (const std::shared_ptr<const BspGroup>& group : db.allBspGroups()) {
        xml.writeStartElement(QStringLiteral("board"));
        // The default_location attribute is left out when the group's value has no name in
        // defaultLocationText.
        document.attributeIfNotEmpty(QStringLiteral("default_location"), defaultLocationText(group->defaultLocation()));
        document.attributeIfNotEmpty(QStringLiteral("precedence"), precedenceText(group->precedence()));
        xml.writeTextElement(QStringLiteral("id"), group->id());
        document.uriElement(QStringLiteral("board_uri"), group->uri());
        document.textElementIfNotEmpty(QStringLiteral("category"), group->category());
        xml.writeTextElement(QStringLiteral("name"), group->name());
        document.textElementIfNotEmpty(QStringLiteral("summary"), group->summary());
        document.textElementIfNotEmpty(QStringLiteral("prov_capabilities"), group->providedCapabilitiesText());
        document.textElementIfNotEmpty(QStringLiteral("description"), group->description());
        // documentation_url is written only for a valid URL. This differs from uri and board_uri,
        // which are always written.
        if (group->documentationUrl().isValid())
            document.uriElement(QStringLiteral("documentation_url"), group->documentationUrl());
        // The chips element is always present, with mcu always written. radio appears only when
        // the second chip is non-empty.
        const QPair<QString, QString> chips = group->chips();
        xml.writeStartElement(QStringLiteral("chips"));
        xml.writeTextElement(QStringLiteral("mcu"), chips.first);
        document.textElementIfNotEmpty(QStringLiteral("radio"), chips.second);
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("versions"));
        for (const std::shared_ptr<BspItem>& item : group->bspItems()) {
            startVersionElement(document, *item);
            document.attributeIfNotEmpty(QStringLiteral("prov_capabilities_per_version"),
                                         item->providedCapabilitiesPerVersion());
            // A version stores its own default location only when it differs from its board's. A
            // version that matches its board's location carries no per-version attribute.
            if (item->defaultLocation() != group->defaultLocation())
                document.attributeIfNotEmpty(QStringLiteral("default_location_per_version"),
                                             defaultLocationText(item->defaultLocation()));
            finishVersionElement(document, *item);
        }
        xml.writeEndElement(); // versions
        xml.writeEndElement(); // board
    }
    return document.finish();
}

QByteArray ManifestWriter::middlewareManifest(const ManifestDb& db)
{
    Document document(QStringLiteral("middleware"));
    QXmlStreamWriter& xml = document.xml();
    for (const std::shared_ptr<const LibGroup>& group : db.allLibGroups()) {
        xml.writeStartElement(QStringLiteral("middleware"));
        document.attributeIfNotEmpty(QStringLiteral("req_capabilities_v2"), group->requiredCapabilitiesV2Text());
        document.attributeIfNotEmpty(QStringLiteral("type"), libTypeText(group->libType()));
        document.attributeIfNotEmpty(QStringLiteral("default_location"), defaultLocationText(group->defaultLocation()));
        // hidden is written as "1" only for hidden libraries. A visible library has no hidden
        // attribute at all.
        if (group->isHidden())
            xml.writeAttribute(QStringLiteral("hidden"), QStringLiteral("1"));
        document.attributeIfNotEmpty(QStringLiteral("precedence"), precedenceText(group->precedence()));
        xml.writeTextElement(QStringLiteral("name"), group->name());
        xml.writeTextElement(QStringLiteral("id"), group->id());
        document.uriElement(QStringLiteral("uri"), group->uri());
        document.textElementIfNotEmpty(QStringLiteral("desc"), group->description());
        document.textElementIfNotEmpty(QStringLiteral("category"), group->category());
        document.textElementIfNotEmpty(QStringLiteral("mutex_group"), group->mutexGroup());
        document.textElementIfNotEmpty(QStringLiteral("req_capabilities"), group->requiredCapabilitiesText());
        document.textElementIfNotEmpty(QStringLiteral("prov_capabilities"), group->providedCapabilitiesText());
        xml.writeStartElement(QStringLiteral("versions"));
        for (const std::shared_ptr<LibItem>& item : group->libItems()) {
            startVersionElement(document, *item);
            document.attributeIfNotEmpty(QStringLiteral("req_capabilities_per_version"),
                                         item->requiredCapabilitiesPerVersion());
            document.attributeIfNotEmpty(QStringLiteral("req_capabilities_per_version_v2"),
                                         item->requiredCapabilitiesPerVersionV2());
            document.attributeIfNotEmpty(QStringLiteral("prov_capabilities_per_version"),
                                         item->providedCapabilitiesPerVersion());
            finishVersionElement(document, *item);
        }
        xml.writeEndElement(); // versions
        xml.writeEndElement(); // middleware
    }
    return document.finish();
}

// Walks every group of any kind and gathers, for each item, the dependees the db gives for its id
// and commit key.
QByteArray ManifestWriter::dependenciesManifest(const ManifestDb& db)
{
    Document document(QStringLiteral("dependencies"));
    QXmlStreamWriter& xml = document.xml();
    for (const std::shared_ptr<const ManifestGroup>& group : db.allGroups()) {
        // A depender element is opened lazily, at the first item that has dependees. A group whose
        // items have none adds nothing. Otherwise the group gives exactly one depender, carrying
        // the id of that first item.
        bool opened = false;
        for (const ManifestItemPtr& item : group->items()) {
            const ItemKey key(item->id(), item->commit());
            QVector<ItemKey> dependees = db.dependees(key);
            if (dependees.isEmpty())
                continue;
            // Sorting by ItemKey order makes the dependee list follow key order rather than the
            // order the db returns. stable_sort keeps equal keys in their db order.
            std::stable_sort(dependees.begin(), dependees.end());
            if (!opened) {
                xml.writeStartElement(QStringLiteral("depender"));
                xml.writeTextElement(QStringLiteral("id"), key.id());
                xml.writeStartElement(QStringLiteral("versions"));
                opened = true;
            }
            xml.writeStartElement(QStringLiteral("version"));
            xml.writeTextElement(QStringLiteral("commit"), key.commit());
            xml.writeStartElement(QStringLiteral("dependees"));
            for (const ItemKey& dependee : qAsConst(dependees)) {
                xml.writeStartElement(QStringLiteral("dependee"));
                xml.writeTextElement(QStringLiteral("id"), dependee.id());
                xml.writeTextElement(QStringLiteral("commit"), dependee.commit());
                xml.writeEndElement();
            }
            xml.writeEndElement(); // dependees
            xml.writeEndElement(); // version
        }
        // The depender is closed only when it was opened, which keeps the element nesting balanced
        // for groups that wrote nothing.
        if (opened) {
            xml.writeEndElement(); // versions
            xml.writeEndElement(); // depender
        }
    }
    return document.finish();
}

// The db's definitions come first. An extra definition is appended only when its token is not yet
// present, so the db wins over extras, and a repeated extra token keeps only its first definition.
// For example, with db {wifi} and extras {wifi, ble, ble}, only one ble is added.
QByteArray ManifestWriter::capabilitiesManifest(const ManifestDb& db, const QVector<CapabilityDef>& extraCapabilityDefs)
{
    QVector<CapabilityDef> definitions = db.allCapabilityDefs();
    QSet<QString> tokens;
    for (const CapabilityDef& definition : qAsConst(definitions))
        tokens.insert(definition.token);
    for (const CapabilityDef& definition : extraCapabilityDefs) {
        if (!tokens.contains(definition.token)) {
            tokens.insert(definition.token);
            definitions.append(definition);
        }
    }
    // Sorted by token (stable) and written in Qt's indented form.
    return writeCapabilitiesManifest(definitions);
}

// The fixed text is copied into a new byte array on each call, so callers may change the result
// freely.
QByteArray ManifestWriter::superManifest()
{
    return QByteArray(kSuperManifest);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
