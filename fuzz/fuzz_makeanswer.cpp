// Feeds arbitrary bytes to the readers of make's answer: the line rule, the
// variable set built from the answer and the checks made on it, the include
// lines of a make file and the command line built from an override. Beyond
// crashes it checks that the line rule agrees with the pattern it stands for
// and that no override value with "$" reaches make's arguments.

#include "environment/applications/appenvironment.h"
#include "environment/applications/appprojectdataset.h"
#include "environment/applications/makeanswer.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tessaro::nbk::nbkqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QRegularExpression pattern(QStringLiteral("([A-Za-z0-9_]+)=(.*)"));
    AppProjectDataSet::initNameTables();
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        QString name;
        QString value;
        const bool found = parseAnswerLine(line, name, value);
        if (line.size() < 512) {
            const QRegularExpressionMatch match = pattern.match(line);
            if (match.hasMatch() != found || (found && (match.captured(1) != name || match.captured(2).trimmed() != value))) {
                std::fprintf(stderr, "the line rule and its pattern disagree\n");
                std::abort();
            }
        }
    }
    const QMap<QString, QString> answer = parseMakeAnswer(lines);
    AppProjectDataSet set;
    for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
        set.set(it.key(), it.value());
    set.applyDefaults();
    set.hasValidType();
    protocolError(set);
    set.missingApplicationNames();
    set.missingProjectNames();
    AppEnvironment::isCacheUsable(set, answer);
    AppEnvironment::hasBlankTargetDevice(answer);
    includedMakefilePaths(QStringLiteral("/m"), text);

    QString refused;
    const QStringList arguments = makeArguments({{QStringLiteral("NBK_TARGET"), text}}, &refused);
    if (text.contains(QLatin1Char('$')) != !refused.isEmpty() || (!refused.isEmpty() && !arguments.isEmpty())) {
        std::fprintf(stderr, "an override with '$' was not refused\n");
        std::abort();
    }
    return 0;
}
