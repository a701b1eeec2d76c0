// Feeds arbitrary bytes to the manifest reader and every group it keeps to a
// database, so that merges, sorts and lookups meet what the reader lets
// through. Beyond crashes, leaks and undefined behaviour it checks that a
// kept group holds items and that the database finds it by ID again.

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/manifestdbmaker.h"
#include "manifests/manifestparser.h"

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tessaro::nbk::nbkqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QueryAPIErrorList errors;
    ManifestParser parser(nullptr, QUrl(QStringLiteral("https://example.invalid/fuzz.xml")), input, &errors, 0, {});
    parser.parse();

    ManifestDbMaker maker(Version(QStringLiteral("3.1")));
    for (const auto& group : parser.groups()) {
        if (!group->hasItems()) {
            std::fprintf(stderr, "a kept group has no items\n");
            std::abort();
        }
        maker.addGroup(group);
        // The same group again at the same precedence merges with itself.
        maker.addGroup(group->clone());
    }
    for (const ItemDependency& pair : parser.dependencies())
        maker.addDependency(*pair.depender, *pair.dependee);
    maker.validateDependencies(&errors, parser.fv1OnlyItems());

    for (const auto& group : maker.allGroups()) {
        if (maker.findGroup(group->id()) == nullptr) {
            std::fprintf(stderr, "a stored group is not found by its ID\n");
            std::abort();
        }
        maker.findGroupByUri(group->uri());
        maker.groupByRepoName(group->repoName());
        for (const auto& item : group->items())
            maker.item(item->key());
    }
    maker.capabilityDefs();
    maker.latestDeviceDbItem();
    return 0;
}
