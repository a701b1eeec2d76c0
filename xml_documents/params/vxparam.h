#pragma once

// The parameter records, generated at build time from vxparams.thrift, and
// VxParam as a Qt meta-type, so that it travels in QVariants and signals.

#include "xml_documents/params/vxparams_types.h"

#include <QMetaType>

Q_DECLARE_METATYPE(nimbar::thrift::VxParam)
