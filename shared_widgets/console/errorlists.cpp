/*
 * Converts environment error lists to plain text and to JSON, reads that JSON back, and turns
 * deprecated command-line options and environment variables into errors. The JSON writer keeps
 * each error's text exactly as given, a leading U+FEFF included. The reader checks the text with
 * JsonScanner before Qt's parser and clears the target list only after both pass. Each deprecated
 * check adds its defaults after the caller's entries and returns whether anything was reported.
 */
#include "shared_widgets/console/errorlists.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/jsonscanner.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QTextCodec>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

using nbkqueryapi::JsonScanner;
using nbkqueryapi::QueryAPIError;
using nbkqueryapi::QueryAPIErrorList;

namespace {

const QString kTypeKey = QStringLiteral("type");
const QString kWhatKey = QStringLiteral("what");
constexpr int kUtf8Mib = 106;

// An error's text as it was given: QString::fromUtf8 would drop a leading
// U+FEFF, and the list would not read back the same.
QString textOf(const QueryAPIError& error)
{
    // IgnoreHeader keeps a leading byte-order mark as a character instead of consuming it.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const char* what = error.what();
    // The text runs up to the first NUL byte.
    return QTextCodec::codecForMib(kUtf8Mib)->toUnicode(what, int(qstrlen(what)), &state);
}

} // namespace

QString errorListToText(const QueryAPIErrorList& errors)
{
    QString text;
    for (const QueryAPIError& error : errors) {
        const QStringList lines = error.messageLines();
        for (const QString& line : lines) {
            text += line;
            text += QLatin1Char('\n');
        }
    }
    return text;
}

QString errorListToJson(const QueryAPIErrorList& errors)
{
    QJsonArray array;
    for (const QueryAPIError& error : errors) {
        // The severity is written by name and read back with typeFromName.
        array.append(QJsonObject {{kTypeKey, QueryAPIError::typeName(error.type())}, {kWhatKey, textOf(error)}});
    }
    // The parser drops a U+FEFF at the start of a text it reads unescaped, so
    // the writer's raw one is escaped (its bytes stand only inside texts).
    QByteArray json = QJsonDocument(array).toJson(QJsonDocument::Indented);
    json.replace("\xEF\xBB\xBF", "\\ufeff");
    return QString::fromUtf8(json);
}

bool errorListFromJson(const QString& json, QueryAPIErrorList& list)
{
    const QByteArray bytes = json.toUtf8();
    // A member given twice would lose one of its values unseen.
    if (JsonScanner::scan(bytes).problem != JsonScanner::Problem::None)
        return false;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return false;
    // Cleared only after both checks pass, so a false return leaves the caller's list as it was.
    list.clear();
    const QJsonArray array = document.array();
    for (const QJsonValue& element : array) {
        const QJsonObject object = element.toObject();
        list.append(QueryAPIError(QueryAPIError::typeFromName(object.value(kTypeKey).toString()),
                                  object.value(kWhatKey).toString()),
                    true);
    }
    return true;
}

bool reportDeprecatedOptions(int argc, char** argv, QueryAPIErrorList& errors, QList<DeprecatedOption> options,
                             bool addDefaults)
{
    if (addDefaults) {
        // Defaults go after the caller's options, so the caller's errors come first in the list.
        options.append({QStringLiteral("arvelle-tools"),
                        QStringLiteral("The commandline option '--arvelle-tools' is deprecated. You must specify "
                                       "environment variable VX_TOOLS_PATHS or NBK_TOOLS_DIR instead.")});
        options.append({QStringLiteral("offline"),
                        QStringLiteral("The commandline option '--offline' has been deprecated. The Nimbarra Offline "
                                       "Content package is being replaced by a more flexible Local Content Storage. "
                                       "For more details, refer to the user guide located in the velmora/docs "
                                       "directory.")});
    }
    QStringList arguments;
    // argv[0] is included, as parse() takes the first argument as the program name.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    for (const DeprecatedOption& option : qAsConst(options))
        parser.addOption(QCommandLineOption(option.name, option.message));
    // Other options are the program's own business, and so are their mistakes.
    parser.parse(arguments);

    bool given = false;
    for (const DeprecatedOption& option : qAsConst(options)) {
        if (parser.isSet(option.name)) {
            errors.append(QueryAPIError(QueryAPIError::SeverityError, option.message), false);
            given = true;
        }
    }
    return given;
}

bool reportDeprecatedVariables(QueryAPIErrorList& errors, QList<DeprecatedVariable> variables, bool addDefaults)
{
    if (addDefaults) {
        variables.append({QStringLiteral("VX_GETLIBS_OFFLINE_PATH"),
                          QObject::tr("The environment variable VX_GETLIBS_OFFLINE_PATH have been deprecated. The "
                                      "Nimbarra Offline Content package has been replaced by a more flexible Local "
                                      "Content Storage feature. For more details, refer to the user guide located in "
                                      "the velmora/docs directory."),
                          false});
        variables.append({QStringLiteral("VX_GETLIBS_OFFLINE"),
                          QObject::tr("The environment variable VX_GETLIBS_OFFLINE have been deprecated. The Nimbarra "
                                      "Offline Content package has been replaced by a more flexible Local Content "
                                      "Storage feature. For more details, refer to the user guide located in the "
                                      "velmora/docs directory."),
                          false});
    }
    bool errorSet = false;
    for (const DeprecatedVariable& variable : qAsConst(variables)) {
        // A variable set to an empty value counts as unset.
        if (qEnvironmentVariable(variable.name.toLatin1().constData()).isEmpty())
            continue;
        errors.append(QueryAPIError(variable.isError ? QueryAPIError::SeverityError : QueryAPIError::SeverityWarning,
                                    variable.message),
                      false);
        // Warnings do not change the result: with only a warning variable set, errors grows by one
        // but false is returned.
        errorSet = errorSet || variable.isError;
    }
    return errorSet;
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
