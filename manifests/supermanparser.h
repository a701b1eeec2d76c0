#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/supermanifestentry.h"

#include <QDir>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Logger;

// Reads one super-manifest: for applications, boards and middleware, in that
// order, the manifests its lists name, each with the URLs of its dependencies
// and capabilities manifests, as written (the caller resolves them against
// the super-manifest's own URL). Construct, connect, `parse` once, read.
class SuperManParser : public QObject
{
    Q_OBJECT

public:
    // `logger` is not owned and may be null; `directory` is kept, not used.
    SuperManParser(Logger* logger, const QDir& directory, const QString& text, const QUrl& url);
    ~SuperManParser() override;

    // True when the parse added no ERROR or FATAL entry: a document that is
    // not XML or whose root is no "super-manifest" fails; a manifest element
    // without a uri only leaves a WARNING and no entry.
    bool parse();

    QueryAPIErrorList& errors() { return m_errors; }
    QVector<SuperManifestEntry>& entries() { return m_entries; }
    const QDir& directory() const { return m_directory; }

    void logStartStep(int level, const QString& text);
    void logFinishStep(int level, const QString& text, bool success);
    void logVerboseOutput(int level, const QString& text);

signals:
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);

private:
    // A manifest element of a list, as read in the one pass over the text.
    struct Listed
    {
        int kind = 0; // index into the kinds app, board, middleware
        int line = 0;
        QString uri;
        QString dependencyUrl;
        QString capabilityUrl;
    };

    bool read(QVector<Listed>& listed, QString& rootName, int& rootLine);
    // Appends the ERROR of a document the XML reader cannot read.
    void reportXmlError(qint64 line, qint64 column, const QString& error);
    bool parseList(const QVector<Listed>& listed, int kind);
    void logDebug(int level, const QString& text);
    QString urlText() const;

    QueryAPIErrorList m_errors;
    QString m_text;
    QVector<SuperManifestEntry> m_entries;
    QDir m_directory;
    QUrl m_url;
    Logger* m_logger;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
