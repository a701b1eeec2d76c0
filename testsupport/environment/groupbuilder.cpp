/*
 * Turns a map of optional fields into a lib, bsp or app manifest group with one item per commit,
 * so a test names only the fields it checks. Every absent field falls back to a default, often
 * derived from the id. buildGroup first reads the shared values, then constructs the group of the
 * chosen kind and adds its items, all from the same per-item values. Last, it applies the pack id
 * and URI overrides to the group and to each item. fields() writes such a map inline.
 */
#include "testsupport/environment/groupbuilder.h"

#include "manifests/appgroup.h"
#include "manifests/bspgroup.h"
#include "manifests/libgroup.h"

using namespace tessaro::nbk::nbkqueryapi;

namespace {

// An absent or empty field gives version "0.0" rather than an empty text.
Version version(const QVariantMap& fields, const char* key)
{
    const QString text = fields.value(QLatin1String(key)).toString();
    return text.isEmpty() ? Version(QStringLiteral("0.0")) : Version(text);
}

} // namespace

std::shared_ptr<ManifestGroup> buildGroup(const QVariantMap& fields)
{
    // Returns the field as text or the fallback; a key present with an empty value keeps the empty
    // text, not the fallback.
    const auto value = [&](const char* key, const QString& fallback = QString()) {
        return fields.value(QLatin1String(key), fallback).toString();
    };
    const QString kind = value("kind", QStringLiteral("lib"));
    const QString id = value("id", kind + QStringLiteral("-a"));
    const QUrl uri(value("uri", QStringLiteral("https://git.example.invalid/x/") + id + QStringLiteral(".git")));
    const QString name = value("name", QStringLiteral("Name of ") + id);
    const QString desc = value("desc", QStringLiteral("About ") + id);
    const QString category = value("category", QStringLiteral("Cat"));
    const int prec = fields.value(QStringLiteral("prec"), 0).toInt();
    QVector<CapabilityDef> defs;
    // For "X=abc" the part after '=' ("abc") is passed first and "X" second; an entry without '='
    // passes an empty text for the missing part.
    for (const QString& pair : fields.value(QStringLiteral("defs")).toStringList()) {
        const QStringList parts = pair.split(QLatin1Char('='));
        defs.append(CapabilityDef {
            parts.value(1), parts.value(0), QStringLiteral("c"), QStringLiteral("d"), {QStringLiteral("kit")}});
    }
    QVector<int> flow;
    // "1,2" gives flow {1, 2}; a part that is not a number becomes 0, as toInt returns on failure.
    for (const QString& part : value("flow", QStringLiteral("2")).split(QLatin1Char(',')))
        flow.append(part.toInt());
    // An explicitly empty "commits" list gives a group with no items, while an absent key gives
    // one item at "release-v1.0.0".
    const QStringList commits = fields.contains(QStringLiteral("commits"))
        ? fields.value(QStringLiteral("commits")).toStringList()
        : QStringList {QStringLiteral("release-v1.0.0")};
    const int location = fields.value(QStringLiteral("location"), 1).toInt();
    const int itemLocation = fields.value(QStringLiteral("itemLocation"), 0).toInt();
    const QUrl manifest(QStringLiteral("https://example.invalid/manifest.xml"));

    std::shared_ptr<ManifestGroup> group;
    if (kind == QLatin1String("bsp")) {
        auto board = std::make_shared<BspGroup>(
            nullptr, id, name, uri, desc, value("prov", QStringLiteral("bsp_gen4")),
            qMakePair(value("mcu", QStringLiteral("M1")), value("radio", QStringLiteral("R1"))), category,
            QUrl(value("doc", QStringLiteral("https://doc.invalid/") + id)), value("summary", QStringLiteral("Sum")),
            location, prec, defs);
        // Every item gets the same fields, except that "num" defaults to the item's own commit, so
        // commits {"a", "b"} give version numbers "a" and "b".
        for (const QString& commit : commits)
            board->addItem(value("num", commit), commit, value("prefix"), value("verDesc"), flow,
                           version(fields, "min"), version(fields, "max"), value("provPV"), manifest, false, location,
                           itemLocation, prec);
        group = board;
    } else if (kind == QLatin1String("app")) {
        auto application = std::make_shared<AppGroup>(
            nullptr, id, name, uri, desc, value("req", QStringLiteral("bsp_gen4")), value("reqV2"), category,
            fields.value(QStringLiteral("keywords")).toStringList(), prec, defs);
        for (const QString& commit : commits)
            application->addItem(value("num", commit), commit, desc, flow, version(fields, "min"),
                                 version(fields, "max"), value("reqPV"), value("reqPV2"), manifest, prec);
        group = application;
    } else {
        auto library
            = std::make_shared<LibGroup>(nullptr, id, name, uri, desc, value("req", QStringLiteral("bsp_gen4")),
                                         value("reqV2"), value("prov", QStringLiteral("lib_cap")), category,
                                         value("mutex"), fields.value(QStringLiteral("type"), 0).toInt(), location,
                                         fields.value(QStringLiteral("hidden"), false).toBool(), prec, defs);
        // Library items take their type and hidden flag from the constructed group rather than
        // from the map, so items and group agree.
        for (const QString& commit : commits)
            library->addItem(value("num", commit), commit, value("prefix"), value("verDesc"), flow,
                             version(fields, "min"), version(fields, "max"), value("reqPV"), value("reqPV2"),
                             value("provPV"), manifest, false, library->libType(), location, library->isHidden(), prec);
        group = library;
    }
    // Overrides are applied after construction, on top of what the constructors and addItem set.
    if (fields.contains(QStringLiteral("packId")))
        group->setPackId(value("packId"));
    if (fields.contains(QStringLiteral("setUri")))
        group->setUri(QUrl(value("setUri")));
    // Every item in the group's storage gets the same itemUri and itemPackId.
    for (const ManifestItemPtr& item : group->itemStorage()) {
        if (fields.contains(QStringLiteral("itemUri")))
            item->setUri(QUrl(value("itemUri")));
        if (fields.contains(QStringLiteral("itemPackId")))
            item->setPackId(value("itemPackId"));
    }
    return group;
}

// A key given twice keeps its last value, since QMap::insert replaces an existing entry.
QVariantMap fields(std::initializer_list<std::pair<QString, QVariant>> values)
{
    QVariantMap map;
    for (const auto& value : values)
        map.insert(value.first, value.second);
    return map;
}
