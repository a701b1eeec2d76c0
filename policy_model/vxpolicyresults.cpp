/*
 * Explicit instantiations of VxResult for QDir and QString, compiled here once.
 */
#include "policy_model/vxpolicyresults.h"

template class nimbar::config_toolkit::VxResult<QDir>;
template class nimbar::config_toolkit::VxResult<QString>;
