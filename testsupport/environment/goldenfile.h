#pragma once

#include <QFile>
#include <QString>
#include <QtTest>

// Compares `actual` with a golden file; with SENTREL_UPDATE_GOLDEN set in the
// environment it writes the file instead, for review before it is kept.
inline bool matchesGolden(const QString& path, const QString& actual)
{
    if (qEnvironmentVariableIsSet("SENTREL_UPDATE_GOLDEN")) {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        out.write(actual.toUtf8());
        return true;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QString expected = QString::fromUtf8(in.readAll());
    if (expected == actual)
        return true;
    qWarning().noquote() << "--- actual" << path << "\n" << actual;
    return false;
}
