#include "environment/versions/versionfiles.h"

#include "environment/installation/xmlentities.h"
#include "environment/platform/regularfile.h"
#include "environment/versions/version.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QTextStream>

#include <stdexcept>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VersionFiles", text);
}

QString openFailure(const QString& path)
{
    return tr("could not open file '%1' for reading").arg(path);
}

} // namespace

bool readVersionFromTextFile(const QString& path, Version& version, QString& error)
{
    QFile file(path);
    if (!openRegularFileForReading(file, QIODevice::ReadOnly | QIODevice::Text)) {
        error = openFailure(path);
        return false;
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    if (stream.atEnd()) {
        error = tr("file '%1' was empty").arg(path);
        return false;
    }
    const QString first = stream.readLine();
    while (!stream.atEnd()) {
        if (!stream.readLine().trimmed().isEmpty()) {
            error = tr("file '%1' had more than a single line of information").arg(path);
            return false;
        }
    }
    try {
        version = Version(first);
    } catch (const std::exception& e) {
        error = tr("file '%1' the text was not a valid version - %2").arg(path, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool readVersionFromXmlFile(const QString& path, Version& version, QString& error)
{
    QFile file(path);
    if (!openRegularFileForReading(file, QIODevice::ReadOnly | QIODevice::Text)) {
        error = openFailure(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // Read once as every reader of outside XML reads it: a document the DOM
    // reader takes must not declare entities either.
    const QString problem = xmlReadingError(bytes);
    if (problem == entityDeclarationsRefusal() || (!problem.isEmpty() && findEntityDeclaration(bytes).found)) {
        error = tr("file '%1' was not a valid XML file - %2").arg(path, problem);
        return false;
    }
    QDomDocument document;
    if (!problem.isEmpty() || !document.setContent(bytes, false)) {
        error = tr("file '%1' was not a valid XML file").arg(path);
        return false;
    }

    const QDomNodeList nodes = document.childNodes();
    for (int i = 0; i < nodes.size(); ++i) {
        const QDomElement element = nodes.at(i).toElement();
        if (element.isNull() || element.tagName().toLower() != QLatin1String("version"))
            continue;
        const QString text = element.text();
        try {
            version = Version(text);
        } catch (const std::exception& e) {
            error = tr("file '%1' contained a version value '%2' that was not valid - %3")
                        .arg(path, text, QString::fromUtf8(e.what()));
            return false;
        }
        return true;
    }
    return false;
}

bool readVersionAttribute(const QString& path, int32_t& value)
{
    value = 1;
    QFile file(path);
    if (!openRegularFileForReading(file, QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Only whether the file is well-formed counts. The attribute is looked
    // for among the document's top-level nodes, where no attribute can be,
    // so a well-formed file always answers 1, whatever its root element
    // carries; other tools of the environment rely on that answer. A file
    // that declares entities is refused as one that is not well-formed.
    const QByteArray bytes = file.readAll();
    QDomDocument document;
    return xmlReadingError(bytes).isEmpty() && document.setContent(bytes, true);
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
