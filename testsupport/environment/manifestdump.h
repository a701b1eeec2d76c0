#pragma once

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/manifestdb.h"

#include <QString>

// A canonical text of a database: groups by ID with their fields, items in
// sorted order with theirs, the exclusion map, discarded IDs and URIs, the
// dependencies and the errors with their severities. Golden files compare it.
QString dumpDatabase(const tessaro::nbk::nbkqueryapi::ManifestDb& db,
                     const tessaro::nbk::nbkqueryapi::QueryAPIErrorList& errors);
QString dumpGroup(const tessaro::nbk::nbkqueryapi::ManifestGroup& group);
QString dumpErrors(const tessaro::nbk::nbkqueryapi::QueryAPIErrorList& errors);
