#include "environment/applications/makeanswer.h"

#include "environment/applications/appprojectdataset.h"

#include <QDir>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

bool isNameCharacter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_';
}

} // namespace

bool parseAnswerLine(const QString& line, QString& name, QString& value)
{
    const int size = line.size();
    for (int i = 1; i < size; ++i) {
        if (line.at(i) != QLatin1Char('=') || !isNameCharacter(line.at(i - 1)))
            continue;
        int start = i - 1;
        while (start > 0 && isNameCharacter(line.at(start - 1)))
            --start;
        name = line.mid(start, i - start);
        value = line.mid(i + 1).trimmed();
        return true;
    }
    return false;
}

QMap<QString, QString> parseMakeAnswer(const QStringList& lines)
{
    QMap<QString, QString> answer;
    QString name;
    QString value;
    for (const QString& line : lines) {
        if (parseAnswerLine(line, name, value))
            answer.insert(name, value);
    }
    return answer;
}

QStringList makeArguments(const QMap<QString, QString>& overrides, QString* refused)
{
    QStringList arguments {QStringLiteral("get_app_info"), QStringLiteral("VX_PROTOCOL=2"),
                           QStringLiteral("NBK_QUERY=1")};
    const std::pair<const char*, const char*> passed[] = {{"NBK_TOOLCHAIN", "TOOLCHAIN="}, {"NBK_TARGET", "TARGET="}};
    for (const auto& pass : passed) {
        const QString name = QLatin1String(pass.first);
        const auto it = overrides.constFind(name);
        if (it == overrides.constEnd())
            continue;
        if (it.value().contains(QLatin1Char('$'))) {
            if (refused)
                *refused = name;
            return {};
        }
        arguments.append(QLatin1String(pass.second) + it.value());
    }
    return arguments;
}

QStringList makeShellArguments(const QStringList& arguments)
{
    // "$0" is "make"; "$@" hands every argument over unchanged, whatever it holds.
    return QStringList {QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
                        QStringLiteral("make \"$@\""), QStringLiteral("make")}
    + arguments;
}

QString protocolError(const AppProjectDataSet& set)
{
    static const QString query = QStringLiteral("NBK_QUERY");
    if (!set.hasType())
        return QString();
    if (!set.variables().contains(query))
        return QStringLiteral("project data set does not include NBK_QUERY which is a required value for version "
                              "3.0 and beyond projects.");
    bool ok = false;
    const int version = set.intValue(query, &ok);
    if (!ok)
        return QStringLiteral("project data set includes NBK_QUERY but it is not an integer values - this is invalid");
    if (version != 1)
        return QStringLiteral("project data set includes NBK_QUERY version ") + QString::number(version)
            + QStringLiteral(" which is not supported");
    return QString();
}

QStringList includedMakefilePaths(const QString& folder, const QString& text)
{
    static const QString prefixes[] = {QStringLiteral("include"), QStringLiteral("-include")};
    QStringList paths;
    for (const QStringRef& rawLine : text.splitRef(QLatin1Char('\n'))) {
        QString line = rawLine.trimmed().toString();
        for (const QString& prefix : prefixes) {
            if (!line.startsWith(prefix))
                continue;
            line = line.mid(prefix.size()).trimmed();
            if (line.contains(QLatin1Char('$')))
                continue;
            line = folder + QLatin1Char('/') + line;
            paths.append(QDir::cleanPath(QDir(folder).absoluteFilePath(line)));
        }
    }
    return paths;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
