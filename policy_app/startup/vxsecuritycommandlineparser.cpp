/*
 * Defines the configurator's command line on top of VxCommandLineParser and reads the target
 * option and the policy path back after processing.
 */
#include "policy_app/startup/vxsecuritycommandlineparser.h"

#include <QCoreApplication>

namespace nimbar {
namespace security {

VxSecurityCommandLineParser::VxSecurityCommandLineParser()
    : VxCommandLineParser(QCoreApplication::applicationName(), false, QDir::current())
    , m_targetOption({QStringLiteral("target"), QStringLiteral("t")}, tr("Target device type."), tr("device"))
{
    addOption(m_targetOption);
    addHelpOption();
    addVersionOption();
    addPositionalArgument(tr("path"), tr("Policy directory or file name"), QString());
}

QString VxSecurityCommandLineParser::path() const
{
    const QStringList arguments = positionalArguments();
    return arguments.isEmpty() ? QString() : arguments.first();
}

QString VxSecurityCommandLineParser::target() const
{
    return value(m_targetOption);
}

} // namespace security
} // namespace nimbar
