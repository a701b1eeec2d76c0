/*
 * Parses one super-manifest text into SuperManifestEntry values, one per listed app, board or
 * middleware manifest that has a uri. parse first calls read, a single QXmlStreamReader pass that
 * tracks element depth and keeps only manifest elements under recognised lists. It then calls
 * parseList once per kind, so entries come out grouped app, board, middleware, with document order
 * kept inside each group. Problems collect in m_errors; parse succeeds when none has error or
 * fatal severity. Each step goes to the logger, when there is one, and is also emitted as a
 * signal.
 */
#include "manifests/supermanparser.h"

#include "environment/errors_and_log/logger.h"
#include "environment/installation/xmlentities.h"
#include "manifests/urltexts.h"

#include <QXmlStreamReader>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The kinds in the order their entries are listed.
const char* const kKinds[] = {"app", "board", "middleware"};
// Must match the number of names in kKinds. The kind index both builds the list and manifest
// element names and sets the order of the entries.
constexpr int kKindCount = 3;

// Depths of the elements the reader looks at: the root, its lists, their
// manifest elements and the uri below each.
constexpr int kRootDepth = 1;
constexpr int kListDepth = 2;
constexpr int kManifestDepth = 3;
constexpr int kUriDepth = 4;

} // namespace

// The logger may be null; the progress signals are emitted either way.
SuperManParser::SuperManParser(Logger* logger, const QDir& directory, const QString& text, const QUrl& url)
    : m_text(text)
    , m_directory(directory)
    , m_url(url)
    , m_logger(logger)
{ }

SuperManParser::~SuperManParser() = default;

QString SuperManParser::urlText() const
{
    return displayUrl(m_url);
}

bool SuperManParser::parse()
{
    QVector<Listed> listed;
    QString rootName;
    int rootLine = 0;
    // read returns false only after appending an XML error, so nothing more is added here.
    if (read(listed, rootName, rootLine)) {
        if (rootName != QLatin1String("super-manifest")) {
            m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                          tr("Expected <%3> but found <%4> [url: %1, line: %2]")
                                              .arg(urlText(), QString::number(rootLine),
                                                   QStringLiteral("super-manifest"), rootName)),
                            false);
        } else {
            logStartStep(3, tr("Starting to parse super manifest with URL '%1'").arg(urlText()));
            for (int kind = 0; kind < kKindCount; ++kind)
                parseList(listed, kind);
        }
    }
    // Warnings, such as a manifest with no uri, do not count against success.
    const bool success = m_errors.countOfType(QueryAPIError::SeverityError) == 0
        && m_errors.countOfType(QueryAPIError::SeverityFatal) == 0;
    logFinishStep(3, tr("Finished parsing super manifest with URL '%1'").arg(urlText()), success);
    return success;
}

// Fills listed with one record per recognised manifest element and reports the root's qualified
// name and start line. On a refused DTD or a reader error it records an error, leaves listed empty
// and returns false.
bool SuperManParser::read(QVector<Listed>& listed, QString& rootName, int& rootLine)
{
    // One pass that keeps only what the lists need. A super-manifest
    // declares no entities: a DTD with any is refused before one expands
    // (the reader expands a DTD's parameter entities before it reports it).
    const EntityDeclaration declared = findEntityDeclaration(m_text);
    if (declared.found) {
        reportXmlError(declared.line, declared.column, declared.refusal);
        return false;
    }
    QXmlStreamReader reader(m_text);
    reader.setNamespaceProcessing(false);
    // depth counts the open elements, so the root is at 1. listKind is the kind of the open list
    // or -1; inManifest, uriSeen and inUri follow the current manifest element and its first uri.
    int depth = 0;
    int listKind = -1;
    bool inManifest = false;
    bool uriSeen = false;
    bool inUri = false;
    Listed current;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringRef name = reader.qualifiedName();
            if (depth == kRootDepth) {
                rootName = name.toString();
                rootLine = static_cast<int>(reader.lineNumber());
            } else if (depth == kListDepth) {
                // An unrecognised list leaves listKind at -1, so the manifests inside it are
                // skipped; board-manifest-list, for example, gives kind 1. A manifest element of
                // the wrong kind, such as app-manifest inside the board list, is also ignored.
                listKind = -1;
                for (int kind = 0; kind < kKindCount; ++kind) {
                    if (name == QLatin1String(kKinds[kind]) + QLatin1String("-manifest-list"))
                        listKind = kind;
                }
            } else if (depth == kManifestDepth && listKind >= 0
                       && name == QLatin1String(kKinds[listKind]) + QLatin1String("-manifest")) {
                inManifest = true;
                uriSeen = false;
                const QXmlStreamAttributes attributes = reader.attributes();
                // Each manifest starts a fresh record. An absent attribute yields an empty string,
                // which parseList treats as no URL.
                current = Listed();
                current.kind = listKind;
                current.line = static_cast<int>(reader.lineNumber());
                current.dependencyUrl = attributes.value(QStringLiteral("dependency-url")).trimmed().toString();
                current.capabilityUrl = attributes.value(QStringLiteral("capability-url")).trimmed().toString();
            } else if (depth == kUriDepth && inManifest && !uriSeen && name == QLatin1String("uri")) {
                // Only the first uri element counts.
                uriSeen = true;
                inUri = true;
            }
            break;
        }
        case QXmlStreamReader::DTD:
            refuseEntityDeclarations(reader);
            break;
        case QXmlStreamReader::Characters:
            // Text made of white space only is dropped, as a DOM reader drops it.
            if (inUri && !reader.isWhitespace())
                current.uri += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // End tags are matched by depth only, before the decrement. Closing any element at uri
            // depth ends the uri text. Closing a manifest element files its record even when it
            // had no uri.
            if (depth == kUriDepth)
                inUri = false;
            else if (depth == kManifestDepth && inManifest) {
                listed.append(current);
                inManifest = false;
            } else if (depth == kListDepth)
                listKind = -1;
            --depth;
            break;
        default:
            break;
        }
    }
    if (!reader.hasError())
        return true;
    // Records gathered before the error are dropped, so a malformed document yields no entries.
    listed.clear();
    reportXmlError(reader.lineNumber(), reader.columnNumber(), reader.errorString());
    return false;
}

void SuperManParser::reportXmlError(qint64 line, qint64 column, const QString& error)
{
    m_errors.append(QueryAPIError(QueryAPIError::SeverityError,
                                  tr("XML error parsing '%1'. Location %2,%3. Error: %4")
                                      .arg(urlText(), QString::number(line), QString::number(column), error)),
                    false);
}

// Converts the records of one kind into entries, in document order. Returns false when any record
// lacked a uri. Such a record gives a warning and no entry, though its dependency and capability
// URLs are still parsed and logged.
bool SuperManParser::parseList(const QVector<Listed>& listed, int kind)
{
    const QString kindName = QLatin1String(kKinds[kind]);
    logStartStep(4, tr("Process manifest list: '%1'").arg(kindName));
    bool result = true;
    for (const Listed& element : listed) {
        if (element.kind != kind)
            continue;
        SuperManifestEntry entry;
        const QString uri = element.uri.trimmed();
        if (!uri.isEmpty()) {
            // No resolution against m_url or m_directory happens here; the URL is stored as parsed
            // from the trimmed text.
            entry.manifestUrl = QUrl(uri, QUrl::TolerantMode);
            logVerboseOutput(5, tr("Found manifest Url: '%1'").arg(withoutPassword(uri, entry.manifestUrl)));
        } else {
            m_errors.append(QueryAPIError(QueryAPIError::SeverityWarning,
                                          tr("The field \"URI\" is missing [url: %1, line: %2]")
                                              .arg(urlText(), QString::number(element.line))),
                            false);
            result = false;
        }
        if (!element.dependencyUrl.isEmpty()) {
            entry.dependencyUrl = QUrl(element.dependencyUrl, QUrl::TolerantMode);
            logVerboseOutput(5,
                             tr("Found dependency manifest Url: '%1'")
                                 .arg(withoutPassword(element.dependencyUrl, entry.dependencyUrl)));
        }
        if (!element.capabilityUrl.isEmpty()) {
            entry.capabilityUrl = QUrl(element.capabilityUrl, QUrl::TolerantMode);
            logVerboseOutput(5,
                             tr("Found capability manifest Url: '%1'")
                                 .arg(withoutPassword(element.capabilityUrl, entry.capabilityUrl)));
        }
        if (!entry.manifestUrl.isEmpty())
            m_entries.append(entry);
    }
    logFinishStep(4, tr("Finished processing manifest list: '%1'").arg(kindName), result);
    return result;
}

void SuperManParser::logDebug(int level, const QString& text)
{
    // Without a logger nothing is written, but the log* helpers that call this still emit their
    // signals.
    if (!m_logger)
        return;
    m_logger->beginMessage(LogMessage(QueryAPIError::SeverityDebug, level)) << text;
    m_logger->end(EndMessage);
}

// Levels nest: 3 for the whole parse, 4 for each list and 5 for each URL found.
void SuperManParser::logStartStep(int level, const QString& text)
{
    logDebug(level, text);
    emit startStep(level, text);
}

void SuperManParser::logFinishStep(int level, const QString& text, bool success)
{
    logDebug(level, text);
    emit finishStep(level, text, success);
}

void SuperManParser::logVerboseOutput(int level, const QString& text)
{
    logDebug(level, text);
    emit verboseOutput(level, text);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
