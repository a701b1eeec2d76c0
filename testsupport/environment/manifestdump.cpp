/*
 * Renders manifest groups, error lists and a whole manifest database as line-based text that
 * golden files can compare. dumpGroup writes a header line, a line of kind-specific fields chosen
 * by the group's runtime type, the capability definitions, and three or more lines per item.
 * dumpDatabase joins every group's dump, then the database's exclusion, discard and dependency
 * maps, then the errors. Free texts are quoted with newlines escaped, so each record stays on its
 * own lines.
 */
#include "testsupport/environment/manifestdump.h"

#include "manifests/appgroup.h"
#include "manifests/bspgroup.h"
#include "manifests/capabilities.h"
#include "manifests/libgroup.h"

#include <QStringList>

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// {1, 2} gives "1,2"; an empty vector gives "".
QString ints(const QVector<int>& values)
{
    QStringList parts;
    for (int value : values)
        parts.append(QString::number(value));
    return parts.join(QLatin1Char(','));
}

// Only line breaks are escaped, as a backslash and 'n'; quotes inside the text stay as they are.
QString quoted(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString dumpGroup(const ManifestGroup& group)
{
    QString out;
    // The multi-argument arg() replaces %1 to %7 in one pass, so a '%' followed by a digit inside
    // a name is not taken for a placeholder.
    out += QStringLiteral("group %1 %2 precedence=%3 name=%4 uri=%5 category=%6 packId=%7\n")
               .arg(group.id(), group.typeName(), QString::number(group.precedence()), quoted(group.name()),
                    group.uri().toString(), quoted(group.category()), group.packId());
    // The casts are tried in this order; a group of none of the three kinds gets no second line.
    if (const auto* library = dynamic_cast<const LibGroup*>(&group)) {
        out += QStringLiteral("  lib type=%1 mutex=%2 location=%3 hidden=%4 reqV2=%5\n")
                   .arg(QString::number(library->libType()), quoted(library->mutexGroup()),
                        QString::number(library->defaultLocation()), QString::number(library->isHidden()),
                        quoted(library->requiredCapabilitiesV2Text()));
    } else if (const auto* board = dynamic_cast<const BspGroup*>(&group)) {
        // The chips pair prints as "first/second", for example "M1/R1".
        out += QStringLiteral("  board chips=%1/%2 location=%3 summary=%4 doc=%5\n")
                   .arg(board->chips().first, board->chips().second, QString::number(board->defaultLocation()),
                        quoted(board->summary()), board->documentationUrl().toString());
    } else if (const auto* application = dynamic_cast<const AppGroup*>(&group)) {
        out += QStringLiteral("  app keywords=%1 reqV2=%2\n")
                   .arg(quoted(application->keywords().join(QLatin1Char('|'))),
                        quoted(application->requiredCapabilitiesV2Text()));
    }
    QStringList tokens;
    for (const CapabilityDef& definition : group.capabilityDefinitions)
        tokens.append(definition.token + QLatin1Char(':') + definition.name);
    // The definitions line is left out when the group has none.
    if (!tokens.isEmpty())
        out += QStringLiteral("  definitions %1\n").arg(tokens.join(QLatin1Char(' ')));
    for (const ManifestItemPtr& item : group.items()) {
        // locking prints 1 when the item is not marked notForLocking; booleans print as 1 or 0
        // through QString::number.
        out += QStringLiteral("  item %1 num=%2 flow=%3 precedence=%4 tools=%5..%6 location=%7 locking=%8\n")
                   .arg(item->commit(), item->versionNum(), ints(item->flowVersions()),
                        QString::number(item->precedence()), item->toolsMinVersion().text(true),
                        item->toolsMaxVersion().text(true), QString::number(item->defaultLocation()),
                        QString::number(!item->notForLocking()));
        out += QStringLiteral("    name=%1 desc=%2 prefix=%3 verDesc=%4\n")
                   .arg(quoted(item->name()), quoted(item->description()), quoted(item->prefix()),
                        quoted(item->versionDescription()));
        out += QStringLiteral("    caps=%1 generations=%2 invalid=%3\n")
                   .arg(quoted(item->capabilitiesTextV2()), ints(item->bspGenerations()),
                        item->invalidCapabilities().join(QLatin1Char(',')));
        // The item casts are separate checks rather than else-if, so an item that matches more
        // than one kind prints a line for each.
        if (const auto* application = dynamic_cast<const AppItem*>(item.get()))
            out += QStringLiteral("    keywords=%1\n").arg(quoted(application->keywords().join(QLatin1Char('|'))));
        if (const auto* library = dynamic_cast<const LibItem*>(item.get()))
            out += QStringLiteral("    category=%1\n").arg(quoted(library->category()));
        if (const auto* board = dynamic_cast<const BspItem*>(item.get()))
            out += QStringLiteral("    category=%1 chips=%2/%3\n")
                       .arg(quoted(board->category()), board->chips().first, board->chips().second);
    }
    return out;
}

QString dumpErrors(const QueryAPIErrorList& errors)
{
    QString out;
    for (const QueryAPIError& error : errors)
        out += QStringLiteral("error %1 %2\n")
                   .arg(QueryAPIError::typeName(error.type()), QString::fromUtf8(error.what()));
    return out;
}

QString dumpDatabase(const ManifestDb& db, const QueryAPIErrorList& errors)
{
    QString out;
    // The maps print in QMap key order, so the output does not depend on the order of insertion.
    for (const auto& group : db.allGroups())
        out += dumpGroup(*group);
    const QMap<ItemKey, int> exclusions = db.exclusionMap();
    for (auto it = exclusions.cbegin(); it != exclusions.cend(); ++it)
        out += QStringLiteral("excluded %1 %2 = %3\n")
                   .arg(it.key().id(), it.key().commit(), QString::number(it.value()));
    const QMap<QString, int> ids = db.discardedGroupIds();
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        out += QStringLiteral("discarded id %1 = %2\n").arg(it.key(), QString::number(it.value()));
    const QMap<QUrl, int> uris = db.discardedUris();
    for (auto it = uris.cbegin(); it != uris.cend(); ++it)
        out += QStringLiteral("discarded uri %1 = %2\n").arg(it.key().toString(), QString::number(it.value()));
    const QMap<ItemKey, QVector<ItemKey>> dependencies = db.dependencies();
    for (auto it = dependencies.cbegin(); it != dependencies.cend(); ++it) {
        QStringList dependees;
        for (const ItemKey& key : it.value())
            dependees.append(key.id() + QLatin1Char('@') + key.commit());
        // Key lib@c1 depending on a@c2 and b@c3 gives "depends lib@c1 -> a@c2 b@c3".
        out += QStringLiteral("depends %1@%2 -> %3\n")
                   .arg(it.key().id(), it.key().commit(), dependees.join(QLatin1Char(' ')));
    }
    // Errors come last, after all of the database's state.
    out += dumpErrors(errors);
    return out;
}
