#pragma once

#include "manifests/manifestgroup.h"

#include <QVariantMap>

#include <initializer_list>
#include <utility>

// Hand-built groups for the merge and query tests. Keys of `fields` (all
// optional): kind (lib, bsp, app), id, uri, name, desc, category, prec,
// commits (list), and per group kind: mutex, type, location, hidden, req,
// reqV2, prov, summary, doc, mcu, radio, keywords (list), defs (token=name
// list), packId, setUri; per item (every item alike): num, prefix, verDesc,
// flow ("1,2"), min, max, reqPV, reqPV2, provPV, itemLocation, itemUri,
// itemPackId.
std::shared_ptr<tessaro::nbk::nbkqueryapi::ManifestGroup> buildGroup(const QVariantMap& fields);

// The fields of buildGroup written inline: fields({{"id", "a"}, {"commits", QStringList {...}}}).
QVariantMap fields(std::initializer_list<std::pair<QString, QVariant>> values);
