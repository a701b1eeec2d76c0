#pragma once

#include "configurator_core/values/vxcommandlineparser.h"

#include <QCommandLineOption>

namespace nimbar {
namespace security {

// The policy configurator's command line: "-t"/"--target" <device>, an
// optional policy file or folder, and Qt's help and version options.
class VxSecurityCommandLineParser : public config_toolkit::VxCommandLineParser
{
    Q_DECLARE_TR_FUNCTIONS(VxSecurityCommandLineParser)

public:
    VxSecurityCommandLineParser();

    // The first positional argument; empty when there is none.
    QString path() const;
    QString target() const;

private:
    QCommandLineOption m_targetOption;
};

} // namespace security
} // namespace nimbar
