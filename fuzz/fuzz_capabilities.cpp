// Feeds arbitrary bytes to the capabilities manifest reader. Beyond crashes,
// leaks and undefined behaviour it checks that what was read writes a
// document that reads back to the same definitions, sorted by token, and
// that capability sets built from the tokens match without fault.

#include "environment/errors_and_log/queryapierrorlist.h"
#include "manifests/capabilitiesconsumer.h"
#include "manifests/capabilitiesmanifest.h"
#include "manifests/capabilitiesprovider.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace tessaro::nbk::nbkqueryapi;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QueryAPIErrorList errors;
    const QVector<CapabilityDef> definitions = readCapabilitiesManifest(input, QStringLiteral("fuzz.json"), &errors);

    QVector<CapabilityDef> sorted = definitions;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CapabilityDef& a, const CapabilityDef& b) { return a.token < b.token; });
    QueryAPIErrorList again;
    const QVector<CapabilityDef> reread
        = readCapabilitiesManifest(writeCapabilitiesManifest(definitions), QStringLiteral("again.json"), &again);
    if (reread != sorted || !again.isEmpty()) {
        std::fprintf(stderr, "the written manifest does not read back to the same definitions\n");
        std::abort();
    }

    // The raw text as capability texts too: the set parser sees outside text.
    const QString text = QString::fromUtf8(input);
    const CapabilitiesConsumer required({text});
    QStringList tokens;
    for (const CapabilityDef& definition : definitions)
        tokens.append(definition.token);
    const CapabilitiesProvider provided({tokens.join(QLatin1Char(' '))});
    required.match(provided, {}, {});
    required.match(provided, {QStringLiteral("kit")}, definitions);
    provided.match(required, {QStringLiteral("kit")}, definitions);
    required.text();
    required.bspGenerations();
    return 0;
}
