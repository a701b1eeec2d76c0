/*
 * Reads one manifest's XML bytes into manifest groups and items, or into dependency key pairs,
 * reporting findings to an error list and progress to a logger and to step signals. parse() reads
 * the tree, checks the root tag and version, then dispatches. The three group manifests share
 * parseGroups, which a Kind record steers with its texts and member-function pointers to the
 * matching group and version readers; dependency manifests go through parseDependencies. A
 * required field that fails is reported where it is found and then thrown as ReadFailure, so only
 * that group, version or depender is dropped. Versions naming only flow version 1 are set aside,
 * and groups left without items are discarded.
 */
#include "manifests/manifestparser.h"

#include "environment/errors_and_log/logger.h"
#include "environment/errors_and_log/logmessage.h"
#include "manifests/appgroup.h"
#include "manifests/bspgroup.h"
#include "manifests/libgroup.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaMethod>
#include <QSet>

#include <exception>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// A required field that failed; the group, version or depender step catches it.
struct ReadFailure
{
    QString text;
};

[[noreturn]] void fail(const QString& text)
{
    throw ReadFailure {text};
}

QString emptyOrMissing(const QString& field)
{
    return QStringLiteral("The required field '%1' is empty or missing").arg(field);
}

bool isFv1Only(const QVector<int>& flowVersions)
{
    // True only for a single entry equal to FV1: "1.0" is FV1-only, while "1.0,2.0" is not, since
    // it yields two entries.
    return flowVersions.size() == 1 && flowVersions.first() == FV1;
}

QString failureText(const std::exception& error)
{
    // Lets a standard exception's what() text go into the same failure message that ReadFailure
    // texts use.
    return QString::fromUtf8(error.what());
}

// Maps an element name to the child element names it may hold; checkUnknownNodes flags any other
// child. A root <middleware> holds <middleware> groups, so the one "middleware" entry serves both
// levels, which is why it lists itself among its own children. Built once, on first use.
const QHash<QString, QSet<QString>>& knownElements()
{
    static const QHash<QString, QSet<QString>> table = [] {
        const auto set = [](std::initializer_list<const char*> names) {
            QSet<QString> result;
            for (const char* name : names)
                result.insert(QString::fromLatin1(name));
            return result;
        };
        QHash<QString, QSet<QString>> t;
        t.insert(QStringLiteral("apps"), set({"app"}));
        t.insert(QStringLiteral("boards"), set({"board"}));
        t.insert(QStringLiteral("app"),
                 set({"name", "id", "uri", "category", "versions", "description", "req_capabilities"}));
        t.insert(QStringLiteral("board"),
                 set({"name", "id", "board_uri", "category", "chips", "versions", "summary", "prov_capabilities",
                      "description", "documentation_url"}));
        t.insert(QStringLiteral("middleware"),
                 set({"name", "id", "uri", "desc", "category", "mutex_group", "req_capabilities", "versions",
                      "prov_capabilities", "middleware"}));
        t.insert(QStringLiteral("chips"), set({"mcu", "radio"}));
        t.insert(QStringLiteral("versions"), set({"version"}));
        t.insert(QStringLiteral("version"), set({"num", "commit", "desc"}));
        return t;
    }();
    return table;
}

// One set for every element: an attribute passes wherever it appears as long as its name is here,
// so "hidden" on an app group is not flagged.
const QSet<QString>& knownAttributes()
{
    static const QSet<QString> names = [] {
        QSet<QString> result;
        for (const char* name :
             {"version", "keywords", "req_capabilities_v2", "req_capabilities_per_version",
              "req_capabilities_per_version_v2", "flow_version", "prov_capabilities_per_version", "tools_min_version",
              "tools_max_version", "default_location", "default_location_per_version", "hidden", "prefix", "type",
              "not-for-locking", "precedence"})
            result.insert(QString::fromLatin1(name));
        return result;
    }();
    return names;
}

} // namespace

// What differs between the three group manifests.
struct ManifestParser::Kind
{
    // Name of the root's child elements that each hold one group; parseGroups skips root children
    // with any other name.
    QString groupTag;
    const char* startText;
    const char* finishText;
    const char* groupText;
    const char* itemText;
    // Format texts passed through tr(): groupFailure takes the id and the reason, versionFailure
    // the id, the version label and the reason.
    const char* groupFailure;
    const char* versionFailure;
    // Called through member pointers. readGroup stores the id in its out-parameter as soon as it
    // is read; readVersion receives the group made by readGroup of the same Kind, so its
    // static_pointer_cast to the concrete group type matches.
    std::shared_ptr<ManifestGroup> (ManifestParser::*readGroup)(NodeId, QString&);
    ManifestItemPtr (ManifestParser::*readVersion)(NodeId, const std::shared_ptr<ManifestGroup>&, QString&);
};

// The display form of the URL is computed once, since it goes into many reports and log lines.
ManifestParser::ManifestParser(Logger* logger, const QUrl& url, const QByteArray& content, QueryAPIErrorList* errors,
                               int precedence, QVector<CapabilityDef> capabilities)
    : m_logger(logger)
    , m_url(url)
    , m_errors(errors)
    , m_content(content)
    , m_precedence(precedence)
    , m_capabilities(std::move(capabilities))
    , m_urlText(url.toDisplayString())
{ }

ManifestParser::~ManifestParser() = default;

bool ManifestParser::parse()
{
    log(QueryAPIError::SeverityInfo, 0, QStringLiteral("Starting to parse ") + m_urlText + QLatin1Char('.'));

    QString message;
    int errorLine = 0;
    int errorColumn = 0;
    // On failure read fills the message, line and column. An unreadable document is reported as a
    // warning, and parse() still returns false, because only a readable tree is dispatched below.
    const bool readable = m_tree.read(m_content, &message, &errorLine, &errorColumn);
    if (!readable) {
        const QString text = tr("XML error parsing '%1'. Location %2,%3. Error: %4")
                                 .arg(m_urlText, QString::number(errorLine), QString::number(errorColumn), message);
        log(QueryAPIError::SeverityError, 0, text);
        reportError(text, errorLine, QueryAPIError::SeverityWarning);
    }

    const NodeId root = m_tree.root();
    // The root version defaults to "1.0" when absent; a text that does not parse is reported by
    // parseVersionText and treated as "1.0", so it then passes the 1.0/2.0 check below.
    const Version version = readVersionAttribute(root, QStringLiteral("version"), QStringLiteral("1.0"));
    logStartStep(4, tr("Starting to parse manifest with URL '%1'").arg(m_urlText));

    // Built on the first call and shared by every later parser; each binds one root tag to its
    // texts and readers.
    static const Kind apps {QStringLiteral("app"),
                            "Processing Application manifest: %1",
                            "Finished processing Application manifest",
                            "Created Application group ID: '%1'",
                            "Created Application item with commit: '%1'",
                            "ManifestParser: Failed to parse APP group '%1'. Error: %2",
                            "ManifestParser: Failed to parse APP item '%1' ver '%2'. Error: %3",
                            &ManifestParser::readAppGroup,
                            &ManifestParser::readAppVersion};
    static const Kind boards {QStringLiteral("board"),
                              "Processing BSP manifest: %1",
                              "Finished processing BSP manifest",
                              "Created BSP group ID: '%1'",
                              "Created BSP item with commit: '%1'",
                              "ManifestParser: Failed to parse BSP group '%1'. Error: %2",
                              "ManifestParser: Failed to parse BSP item %1 ver '%2'. Error: %3",
                              &ManifestParser::readBoardGroup,
                              &ManifestParser::readBoardVersion};
    static const Kind libraries {QStringLiteral("middleware"),
                                 "Processing Lib manifest: %1",
                                 "Finished processing Lib manifest",
                                 "Created Lib group ID: '%1'",
                                 "Created Lib item with commit: '%1'",
                                 "ManifestParser: Failed to parse Lib group '%1'. Error: %2",
                                 "ManifestParser: Failed to parse Lib item %1 ver '%2'. Error: %3",
                                 &ManifestParser::readLibGroup,
                                 &ManifestParser::readLibVersion};

    bool result = false;
    if (readable) {
        const QString tag = m_tree.name(root);
        const bool known = tag == QLatin1String("apps") || tag == QLatin1String("boards")
            || tag == QLatin1String("middleware") || tag == QLatin1String("dependencies");
        static const Version one(QStringLiteral("1.0"));
        static const Version two(QStringLiteral("2.0"));
        // The root tag is checked before the version, so an unknown root with a bad version brings
        // only the root error. Versions are accepted only when Version::compare finds them equal
        // to 1.0 or 2.0.
        if (!known) {
            reportError(tr("Invalid manifest file (%1). The root element is not one of: apps, boards, middleware.")
                            .arg(m_urlText),
                        0, QueryAPIError::SeverityError);
        } else if (version.compare(one) != 0 && version.compare(two) != 0) {
            reportError(tr("Invalid manifest file version '%1' for %2").arg(version.text(true), m_urlText), 0,
                        QueryAPIError::SeverityError);
        } else if (tag == QLatin1String("apps")) {
            result = parseGroups(apps);
        } else if (tag == QLatin1String("boards")) {
            result = parseGroups(boards);
        } else if (tag == QLatin1String("middleware")) {
            result = parseGroups(libraries);
        } else {
            // The only known root left here is "dependencies".
            result = parseDependencies();
        }
    }
    logFinishStep(4, tr("Finished parsing manifest with URL '%1'").arg(m_urlText), result);
    // The tree is only needed while parsing.
    m_tree = ManifestXmlTree();
    return result;
}

// Reads each group element of the root, then each of its versions, keeping a group only when at
// least one item was added. Any failed group, versions element or version makes the result false,
// but the loop goes on so the rest of the manifest still loads.
bool ManifestParser::parseGroups(const Kind& kind)
{
    const NodeId root = m_tree.root();
    // Flags root children that knownElements does not allow for this root before they are skipped
    // below.
    checkUnknownNodes(root);
    logStartStep(5, tr(kind.startText).arg(m_urlText));

    bool result = true;
    for (NodeId element = m_tree.firstChildElement(root); element >= 0; element = m_tree.nextSiblingElement(element)) {
        if (m_tree.name(element) != kind.groupTag)
            continue;
        // Kept for reports made later about this group, such as a missing versions element and
        // invalid capability tokens.
        m_currentLine = m_tree.line(element);

        QString id;
        std::shared_ptr<ManifestGroup> group;
        // The failing field is already in the error list; the catch only logs the reason. The id
        // holds whatever readGroup stored before failing, so it is empty for an app whose name is
        // missing, as name is read before id.
        try {
            group = (this->*kind.readGroup)(element, id);
        } catch (const ReadFailure& failure) {
            log(QueryAPIError::SeverityError, 0, tr(kind.groupFailure).arg(id, failure.text));
        } catch (const std::exception& error) {
            log(QueryAPIError::SeverityError, 0, tr(kind.groupFailure).arg(id, failureText(error)));
        }
        if (!group) {
            result = false;
            continue;
        }
        if (verboseObserved())
            logVerboseOutput(6, tr(kind.groupText).arg(id));

        // Flow versions of every version read successfully, so that discardEmptyGroup can tell an
        // all-FV1 group from an otherwise empty one.
        QVector<QVector<int>> flowVersionLists;
        const NodeId versions = m_tree.firstChild(element, QStringLiteral("versions"));
        // A missing versions element is an error, yet the group is not dropped here: having no
        // items, it reaches discardEmptyGroup and brings a second, warning entry.
        if (versions < 0) {
            reportError(tr("The required element \"versions\" is missing for the '%1' ID.").arg(id), m_currentLine,
                        QueryAPIError::SeverityError);
            result = false;
        } else {
            checkUnknownNodes(versions);
            // Version elements are gathered first so that an empty list is reported before any is
            // read; other children of versions were already flagged by checkUnknownNodes.
            QVector<NodeId> versionElements;
            for (NodeId child = m_tree.firstChildElement(versions); child >= 0;
                 child = m_tree.nextSiblingElement(child)) {
                if (m_tree.name(child) == QLatin1String("version"))
                    versionElements.append(child);
            }
            if (versionElements.isEmpty()) {
                reportError(tr("The required element \"versions\" is empty"), m_currentLine,
                            QueryAPIError::SeverityError);
                result = false;
            }
            for (const NodeId versionElement : qAsConst(versionElements)) {
                checkUnknownNodes(versionElement);
                QString num;
                ManifestItemPtr item;
                // num holds the version label if it was read before the failure, so the log names
                // the failing version.
                try {
                    item = (this->*kind.readVersion)(versionElement, group, num);
                } catch (const ReadFailure& failure) {
                    log(QueryAPIError::SeverityError, 0, tr(kind.versionFailure).arg(id, num, failure.text));
                } catch (const std::exception& error) {
                    log(QueryAPIError::SeverityError, 0, tr(kind.versionFailure).arg(id, num, failureText(error)));
                }
                if (!item) {
                    result = false;
                    continue;
                }
                if (verboseObserved())
                    logVerboseOutput(6, tr(kind.itemText).arg(item->commit()));
                flowVersionLists.append(item->flowVersions());
                // FV1-only items are recorded by key but never added to the group. Otherwise a
                // version whose commit is already in the group is skipped, so the first added
                // version with that commit stays.
                if (isFv1Only(item->flowVersions())) {
                    m_fv1OnlyItems.insert(item->key());
                } else if (group->itemByCommit(item->commit())) {
                    logVerboseOutput(4,
                                     tr("Skipping to add the already existing Manifest Item ID: \"%1\" Commit: \"%2\"")
                                         .arg(item->id(), item->commit()));
                } else {
                    group->addItem(item);
                }
            }
        }

        // Capability tokens are checked only for kept groups, and every finding is placed at
        // m_currentLine, the line stored for this group.
        if (group->hasItems()) {
            m_groups.append(group);
            checkCapabilityTokens(*group);
        } else {
            discardEmptyGroup(*group, flowVersionLists);
        }
    }
    logFinishStep(5, tr(kind.finishText), result);
    return result;
}

// Reads each depender's versions into (depender, dependee) key pairs appended to m_dependencies. A
// failure ends only the depender or version it occurs in; the loops go on and the result turns
// false.
bool ManifestParser::parseDependencies()
{
    logStartStep(5, tr("Processing Dependency manifest: %1").arg(m_urlText));
    bool result = true;
    const NodeId root = m_tree.root();
    for (NodeId depender = m_tree.firstChildElement(root); depender >= 0;
         depender = m_tree.nextSiblingElement(depender)) {
        if (m_tree.name(depender) != QLatin1String("depender"))
            continue;
        m_currentLine = m_tree.line(depender);

        QString id;
        try {
            id = childText(depender, QStringLiteral("id"), true);
        } catch (const ReadFailure& failure) {
            log(QueryAPIError::SeverityError, 0, failure.text);
            result = false;
        }

        // Without a versions element the whole depender is skipped.
        const NodeId versions = m_tree.firstChild(depender, QStringLiteral("versions"));
        if (versions < 0) {
            reportError(tr("The required element \"versions\" is missing for the '%1' ID.").arg(id), m_currentLine,
                        QueryAPIError::SeverityError);
            result = false;
            continue;
        }
        for (NodeId version = m_tree.firstChildElement(versions); version >= 0;
             version = m_tree.nextSiblingElement(version)) {
            if (m_tree.name(version) != QLatin1String("version"))
                continue;
            // One try per version: a failing commit, dependee id or dependee commit ends only this
            // version. Pairs appended before the failure stay, so if the second dependee lacks a
            // commit, the first dependee's pair is kept.
            try {
                const QString commit = childText(version, QStringLiteral("commit"), true);
                // One key per depender version, shared by all the pairs it appends.
                const auto dependerKey = std::make_shared<const ItemKey>(id, commit);
                const NodeId dependees = m_tree.firstChild(version, QStringLiteral("dependees"));
                // Without dependees this version adds no pairs, and the loop moves to the next
                // version.
                if (dependees < 0) {
                    reportError(tr("Missing the \"dependees\" element for the '%1' depender.").arg(id), 0,
                                QueryAPIError::SeverityError);
                    result = false;
                    continue;
                }
                // The listing is only text for the log: build it only when somebody reads it.
                const bool observed = verboseObserved();
                QString listing;
                if (observed)
                    listing = tr("Depender with ID: '%1' and commit: '%2' depends on\n").arg(id, commit);
                for (NodeId dependee = m_tree.firstChildElement(dependees); dependee >= 0;
                     dependee = m_tree.nextSiblingElement(dependee)) {
                    if (m_tree.name(dependee) != QLatin1String("dependee"))
                        continue;
                    const QString dependeeId = childText(dependee, QStringLiteral("id"), true);
                    const QString dependeeCommit = childText(dependee, QStringLiteral("commit"), true);
                    m_dependencies.append({dependerKey, std::make_shared<const ItemKey>(dependeeId, dependeeCommit)});
                    if (observed)
                        listing += tr("\tdependee with ID: '%1' and commit: '%2'\n").arg(dependeeId, dependeeCommit);
                }
                if (observed) {
                    // Drops the final newline; with no dependee lines that is the one after the
                    // header.
                    listing.chop(1);
                    logVerboseOutput(6, listing);
                }
            } catch (const ReadFailure& failure) {
                log(QueryAPIError::SeverityError, 0,
                    tr("ManifestParser: Failed to parse Deps item %1. Error: %2").arg(id, failure.text));
                result = false;
            }
        }
    }
    logFinishStep(5, tr("Finished processing Dependency manifest"), result);
    return result;
}

// Required name, id and uri each throw through childText when missing or empty, and the
// unknown-node check runs only once every required field was read. Missing optional fields arrive
// as null strings, and the uri is parsed in tolerant mode.
std::shared_ptr<ManifestGroup> ManifestParser::readAppGroup(NodeId element, QString& id)
{
    const QString name = childText(element, QStringLiteral("name"), true);
    id = childText(element, QStringLiteral("id"), true);
    const QString uri = childText(element, QStringLiteral("uri"), true);
    const QString description = childText(element, QStringLiteral("description"), false);
    const QString required = childText(element, QStringLiteral("req_capabilities"), false);
    const QString category = childText(element, QStringLiteral("category"), false);
    const QString requiredV2 = m_tree.attribute(element, QStringLiteral("req_capabilities_v2"));
    const QStringList keywords = readListAttribute(element, QStringLiteral("keywords"));
    checkUnknownNodes(element);
    return std::make_shared<AppGroup>(m_logger, id, name, QUrl(uri, QUrl::TolerantMode), description, required,
                                      requiredV2, category, keywords, m_precedence, m_capabilities);
}

std::shared_ptr<ManifestGroup> ManifestParser::readBoardGroup(NodeId element, QString& id)
{
    // The id is read first here, so a later failure such as missing chips is logged with the
    // board's id.
    id = childText(element, QStringLiteral("id"), true);
    const QString uri = childText(element, QStringLiteral("board_uri"), true);
    const QString category = childText(element, QStringLiteral("category"), false);
    const QString name = childText(element, QStringLiteral("name"), true);
    const QString summary = childText(element, QStringLiteral("summary"), false);
    const QString provided = childText(element, QStringLiteral("prov_capabilities"), false);
    const QString description = childText(element, QStringLiteral("description"), false);
    const QString documentation = childText(element, QStringLiteral("documentation_url"), false);
    // Throws when chips or its mcu child is missing.
    const QPair<QString, QString> chips = readChips(element, id);
    // An absent default_location counts as shared; the value is kept on the group, and every board
    // version takes it from there.
    const int defaultLocation
        = readDefaultLocation(element, QStringLiteral("default_location"), QStringLiteral("shared"));
    checkUnknownNodes(element);
    return std::make_shared<BspGroup>(m_logger, id, name, QUrl(uri, QUrl::TolerantMode), description, provided, chips,
                                      category, QUrl(documentation, QUrl::TolerantMode), summary, defaultLocation,
                                      m_precedence, m_capabilities);
}

std::shared_ptr<ManifestGroup> ManifestParser::readLibGroup(NodeId element, QString& id)
{
    const QString name = childText(element, QStringLiteral("name"), true);
    id = childText(element, QStringLiteral("id"), true);
    const QString uri = childText(element, QStringLiteral("uri"), true);
    const QString description = childText(element, QStringLiteral("desc"), false);
    const QString category = childText(element, QStringLiteral("category"), false);
    const QString mutexGroup = childText(element, QStringLiteral("mutex_group"), false);
    const QString required = childText(element, QStringLiteral("req_capabilities"), false);
    const QString requiredV2 = m_tree.attribute(element, QStringLiteral("req_capabilities_v2"));
    const QString provided = childText(element, QStringLiteral("prov_capabilities"), false);
    // type and hidden are attributes, not child elements: an unrecognised type gives LibTypeNone,
    // and anything but "true" or "1" gives false.
    const int libType = readLibraryType(element, QStringLiteral("type"));
    const int defaultLocation
        = readDefaultLocation(element, QStringLiteral("default_location"), QStringLiteral("shared"));
    const bool hidden = readBoolAttribute(element, QStringLiteral("hidden"));
    checkUnknownNodes(element);
    return std::make_shared<LibGroup>(m_logger, id, name, QUrl(uri, QUrl::TolerantMode), description, required,
                                      requiredV2, provided, category, mutexGroup, libType, defaultLocation, hidden,
                                      m_precedence, m_capabilities);
}

// num is stored before the commit is read, so a commit failure is logged with its version label.
// App items take their description from the group, not from a desc element.
ManifestItemPtr ManifestParser::readAppVersion(NodeId version, const std::shared_ptr<ManifestGroup>& group,
                                               QString& num)
{
    num = childText(version, QStringLiteral("num"), true);
    const QString commit = readCommit(version, num);
    // Both tool bounds default to "0.0" when the attribute is absent.
    const Version toolsMin = readVersionAttribute(version, QStringLiteral("tools_min_version"), QStringLiteral("0.0"));
    const Version toolsMax = readVersionAttribute(version, QStringLiteral("tools_max_version"), QStringLiteral("0.0"));
    const QString perVersion = m_tree.attribute(version, QStringLiteral("req_capabilities_per_version"));
    const QString perVersionV2 = m_tree.attribute(version, QStringLiteral("req_capabilities_per_version_v2"));
    const QVector<int> flowVersions = readFlowVersions(version);
    const auto application = std::static_pointer_cast<AppGroup>(group);
    return std::make_shared<AppItem>(application, num, commit, group->description(), flowVersions, toolsMin, toolsMax,
                                     perVersion, perVersionV2, m_url, m_precedence);
}

// Fields that board and library versions share; num is set first for the same reason as in
// readAppVersion.
ManifestParser::PackageVersion ManifestParser::readPackageVersion(NodeId version, QString& num)
{
    PackageVersion v;
    num = childText(version, QStringLiteral("num"), true);
    v.commit = readCommit(version, num);
    v.description = childText(version, QStringLiteral("desc"), false);
    v.flowVersions = readFlowVersions(version);
    v.prefix = m_tree.attribute(version, QStringLiteral("prefix"));
    v.toolsMin = readVersionAttribute(version, QStringLiteral("tools_min_version"), QStringLiteral("0.0"));
    v.toolsMax = readVersionAttribute(version, QStringLiteral("tools_max_version"), QStringLiteral("0.0"));
    return v;
}

ManifestItemPtr ManifestParser::readBoardVersion(NodeId version, const std::shared_ptr<ManifestGroup>& group,
                                                 QString& num)
{
    const PackageVersion v = readPackageVersion(version, num);
    const QString provided = m_tree.attribute(version, QStringLiteral("prov_capabilities_per_version"));
    // No fallback here, so an absent attribute gives DefaultLocationNone without a warning, unlike
    // the group-level default of shared; the item receives both values.
    const int versionLocation = readDefaultLocation(version, QStringLiteral("default_location_per_version"), QString());
    const bool notForLocking = readBoolAttribute(version, QStringLiteral("not-for-locking"));
    const auto board = std::static_pointer_cast<BspGroup>(group);
    return std::make_shared<BspItem>(board, num, v.commit, v.prefix, v.description, v.flowVersions, v.toolsMin,
                                     v.toolsMax, provided, m_url, notForLocking, board->defaultLocation(),
                                     versionLocation, m_precedence);
}

ManifestItemPtr ManifestParser::readLibVersion(NodeId version, const std::shared_ptr<ManifestGroup>& group,
                                               QString& num)
{
    const PackageVersion v = readPackageVersion(version, num);
    const QString required = m_tree.attribute(version, QStringLiteral("req_capabilities_per_version"));
    const QString requiredV2 = m_tree.attribute(version, QStringLiteral("req_capabilities_per_version_v2"));
    const QString provided = m_tree.attribute(version, QStringLiteral("prov_capabilities_per_version"));
    const bool notForLocking = readBoolAttribute(version, QStringLiteral("not-for-locking"));
    const auto library = std::static_pointer_cast<LibGroup>(group);
    // Library type, location and hidden flag come from the group, so every version of one library
    // shares them.
    return std::make_shared<LibItem>(library, num, v.commit, v.prefix, v.description, v.flowVersions, v.toolsMin,
                                     v.toolsMax, required, requiredV2, provided, m_url, notForLocking,
                                     library->libType(), library->defaultLocation(), library->isHidden(), m_precedence);
}

// Returns the trimmed text of the first child called name. A missing optional child gives a null
// string and an empty one an empty string. A required child is reported at the parent's line when
// missing and at its own line when blank; both cases then throw ReadFailure.
QString ManifestParser::childText(NodeId parent, const QString& name, bool required)
{
    const NodeId child = m_tree.firstChild(parent, name);
    if (child < 0) {
        if (!required)
            return QString();
        reportError(tr("The required field \"%1\" is missing.").arg(name), m_tree.line(parent),
                    QueryAPIError::SeverityError);
        fail(emptyOrMissing(name));
    }
    const QString text = m_tree.text(child).trimmed();
    if (text.isEmpty() && required) {
        reportError(tr("The required field \"%1\" is empty.").arg(name), m_tree.line(child),
                    QueryAPIError::SeverityError);
        fail(emptyOrMissing(name));
    }
    return text;
}

// Reads commit as optional so that the report names the version label rather than giving the
// generic required-field text; it points at the commit element when present but blank, otherwise
// at the version.
QString ManifestParser::readCommit(NodeId version, const QString& label)
{
    const QString commit = childText(version, QStringLiteral("commit"), false);
    if (commit.isEmpty()) {
        const NodeId element = m_tree.firstChild(version, QStringLiteral("commit"));
        reportError(
            tr("The version labeled with \"%1\" has an empty commit. The version element will be ignored.").arg(label),
            m_tree.line(element >= 0 ? element : version), QueryAPIError::SeverityError);
        fail(emptyOrMissing(QStringLiteral("commit")));
    }
    return commit;
}

// Returns mcu and radio, radio possibly empty. Unknown children of chips are flagged before mcu is
// read, even when mcu then fails.
QPair<QString, QString> ManifestParser::readChips(NodeId board, const QString& id)
{
    const NodeId chips = m_tree.firstChild(board, QStringLiteral("chips"));
    if (chips < 0) {
        reportError(tr("The required element \"chips\" is missing for the '%1' ID.").arg(id), m_tree.line(board),
                    QueryAPIError::SeverityError);
        fail(QStringLiteral("The required field 'chips' is missing"));
    }
    checkUnknownNodes(chips);
    const QString mcu = childText(chips, QStringLiteral("mcu"), true);
    const QString radio = childText(chips, QStringLiteral("radio"), false);
    return {mcu, radio};
}

bool ManifestParser::readBoolAttribute(NodeId element, const QString& name) const
{
    const QString value = m_tree.attribute(element, name);
    // A case-insensitive "true" or exactly "1" is true; anything else, such as "yes" or an empty
    // value, is false.
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1");
}

QStringList ManifestParser::readListAttribute(NodeId element, const QString& name) const
{
    // QString::split keeps empty parts, so "a, b,,c" gives a, b, an empty string and c, and an
    // empty value gives a list holding one empty string.
    QStringList parts = m_tree.attribute(element, name).split(QLatin1Char(','));
    for (QString& part : parts)
        part = part.trimmed();
    return parts;
}

QVector<int> ManifestParser::readFlowVersions(NodeId element) const
{
    QVector<int> result;
    // Absent means "1.0". Parts are compared untrimmed: "1.0,2" gives FV1, FV2, but "1.0, 2.0"
    // gives FV1, FV1, since " 2.0" matches neither form. Any other part, such as "3.0" or an empty
    // one, counts as FV1.
    const QString text = m_tree.attribute(element, QStringLiteral("flow_version"), QStringLiteral("1.0"));
    // One entry per comma plus one, matching the loop, which appends exactly once per part.
    result.reserve(text.count(QLatin1Char(',')) + 1);
    int start = 0;
    while (true) {
        const int comma = text.indexOf(QLatin1Char(','), start);
        // With no further comma the part runs to the end of the text, since midRef takes -1 as the
        // rest.
        const QStringRef part = text.midRef(start, comma < 0 ? -1 : comma - start);
        result.append(part == QLatin1String("2.0") || part == QLatin1String("2") ? FV2 : FV1);
        if (comma < 0)
            break;
        start = comma + 1;
    }
    return result;
}

int ManifestParser::readDefaultLocation(NodeId element, const QString& name, const QString& fallback)
{
    const QString value = m_tree.attribute(element, name, fallback);
    // Compared without case, so "Local" gives DefaultLocationLocal. "global" brings a warning and,
    // like any other unknown or empty value, DefaultLocationNone.
    if (value.compare(QLatin1String("shared"), Qt::CaseInsensitive) == 0)
        return DefaultLocationShared;
    if (value.compare(QLatin1String("local"), Qt::CaseInsensitive) == 0)
        return DefaultLocationLocal;
    if (value.compare(QLatin1String("global"), Qt::CaseInsensitive) == 0)
        addError(QueryAPIError::SeverityWarning, tr("\"%1\" is no longer supported for \"%2\"").arg(value, name));
    return DefaultLocationNone;
}

int ManifestParser::readLibraryType(NodeId element, const QString& name) const
{
    const QString value = m_tree.attribute(element, name);
    // Compared without case; an absent or other value gives LibTypeNone without any report.
    if (value.compare(QLatin1String("device_data"), Qt::CaseInsensitive) == 0)
        return LibTypeDeviceData;
    if (value.compare(QLatin1String("device_support"), Qt::CaseInsensitive) == 0)
        return LibTypeDeviceSupport;
    return LibTypeNone;
}

Version ManifestParser::readVersionAttribute(NodeId element, const QString& name, const QString& fallback)
{
    return parseVersionText(m_tree.attribute(element, name, fallback));
}

Version ManifestParser::parseVersionText(const QString& text)
{
    // Versions repeat across a manifest ("0.0", "1.0"): parse each text once.
    // Only good texts are kept, so that every bad one is reported.
    const auto known = m_versions.constFind(text);
    if (known != m_versions.constEnd())
        return known.value();
    try {
        const Version version(text);
        m_versions.insert(text, version);
        return version;
    } catch (const std::exception&) {
        // The caller gets "1.0" in place of the bad text, so tools_min_version="x" yields version
        // 1.0 plus one error entry.
        reportError(tr("Invalid flow version specified \"%1\".").arg(text), 0, QueryAPIError::SeverityError);
        static const Version one(QStringLiteral("1.0"));
        return one;
    }
}

// Checks child elements against the knownElements entry for this element's name, and attributes
// against knownAttributes; an element with no entry has every child flagged. Each unknown node
// gets a verbose line, and one call adds at most one warning however many it found. Attributes are
// reported at the element's own line.
bool ManifestParser::checkUnknownNodes(NodeId element)
{
    if (element < 0)
        return false;
    bool unknown = false;
    const auto& elements = knownElements();
    const auto allowed = elements.constFind(m_tree.name(element));
    for (NodeId child = m_tree.firstChildElement(element); child >= 0; child = m_tree.nextSiblingElement(child)) {
        if (allowed == elements.constEnd() || !allowed->contains(m_tree.name(child))) {
            logVerboseOutput(4,
                             tr("Element \"%1\" is unknown. [url: %2, line: %3]")
                                 .arg(m_tree.name(child), m_urlText, QString::number(m_tree.line(child))));
            unknown = true;
        }
    }
    for (const auto& attribute : m_tree.attributes(element)) {
        if (!knownAttributes().contains(attribute.first)) {
            logVerboseOutput(4,
                             tr("Attribute \"%1\" is unknown. [url: %2, line: %3]")
                                 .arg(attribute.first, m_urlText, QString::number(m_tree.line(element))));
            unknown = true;
        }
    }
    if (unknown)
        addError(QueryAPIError::SeverityWarning,
                 tr("One or more elements/attributes was ignored from manifest [url: %1]").arg(m_urlText));
    return true;
}

void ManifestParser::checkCapabilityTokens(const ManifestGroup& group)
{
    // Each invalid token of each item becomes a warning entry of its own.
    for (const ManifestItemPtr& item : group.items()) {
        for (const QString& token : item->invalidCapabilities())
            reportError(tr("Invalid capability token \"%1\" found in manifest.").arg(token), m_currentLine,
                        QueryAPIError::SeverityWarning);
    }
}

// When at least one version was read and every one read was FV1-only, the drop is only a verbose
// note; otherwise it is a warning. Two versions with flow_version "1.0" give a note, while a
// single version with a blank commit gives a warning, as no flow versions were collected.
void ManifestParser::discardEmptyGroup(const ManifestGroup& group, const QVector<QVector<int>>& flowVersionLists)
{
    const bool allFv1Only = !flowVersionLists.isEmpty()
        && std::all_of(flowVersionLists.cbegin(), flowVersionLists.cend(),
                       [](const QVector<int>& flows) { return isFv1Only(flows); });
    if (allFv1Only) {
        logVerboseOutput(4,
                         tr("All items in the '%1' manifest group with ID \"%2\" are skipped due to unsupported "
                            "flow version \"FV1\". This manifest group will be discarded.")
                             .arg(group.typeName(), group.id()));
    } else {
        addError(QueryAPIError::SeverityWarning,
                 tr("The '%1' manifest group with ID \"%2\" contains no Items and will be discarded.")
                     .arg(group.typeName(), group.id()));
    }
}

// Appends the URL and the line to the message; callers pass 0 where they have no line. Without an
// error list nothing is recorded.
void ManifestParser::reportError(const QString& message, int line, int severity)
{
    if (m_errors)
        m_errors->append(
            QueryAPIError(severity,
                          QStringLiteral("%1 [url: %2, line: %3]").arg(message, m_urlText, QString::number(line))),
            false);
}

// Like reportError but with no URL or line added, for findings about the whole manifest or a
// group.
void ManifestParser::addError(int severity, const QString& text)
{
    if (m_errors)
        m_errors->append(QueryAPIError(severity, text), false);
}

// Each step message goes both to the log, at debug severity with the level as detail, and to the
// step signal.
void ManifestParser::logStartStep(int level, const QString& text)
{
    log(QueryAPIError::SeverityDebug, level, text);
    emit startStep(level, text);
}

void ManifestParser::logFinishStep(int level, const QString& text, bool success)
{
    log(QueryAPIError::SeverityDebug, level, text);
    emit finishStep(level, text, success);
}

// True when a text would reach anyone: a logger, or a slot connected to verboseOutput. Callers use
// it to skip building texts; logVerboseOutput itself always emits.
bool ManifestParser::verboseObserved() const
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&ManifestParser::verboseOutput);
    return m_logger || isSignalConnected(signal);
}

void ManifestParser::logVerboseOutput(int level, const QString& text)
{
    log(QueryAPIError::SeverityDebug, level, text);
    emit verboseOutput(level, text);
}

// Without a logger the line is dropped; callers emit their signals regardless.
void ManifestParser::log(int severity, int detail, const QString& text)
{
    if (!m_logger)
        return;
    m_logger->beginMessage(LogMessage(severity, detail)) << text;
    m_logger->end(EndMessage);
}

QString ManifestParser::urlText() const
{
    return m_urlText;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
