#pragma once

#include <QByteArray>

// Synthetic manifests made at run time: boards, libraries and applications
// in turn, 10 versions each with capability texts, and dependencies for a
// fifth of the versions.
struct GeneratedManifests
{
    QByteArray boards;
    QByteArray middleware;
    QByteArray apps;
    QByteArray dependencies;
    QByteArray capabilities;
    int items = 0;
};

// About `itemCount` versions in itemCount / 10 groups. With `invalidTokens`
// every group's capability text carries one name that breaks the name rule.
GeneratedManifests generateManifests(int itemCount, bool invalidTokens = false);
