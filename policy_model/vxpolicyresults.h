#pragma once

#include "configurator_core/values/vxresult.h"

#include <QDir>
#include <QString>

// The results of the external-tool path lookup; instantiated once here.
extern template class nimbar::config_toolkit::VxResult<QDir>;
extern template class nimbar::config_toolkit::VxResult<QString>;
