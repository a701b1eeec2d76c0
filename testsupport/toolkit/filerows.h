#pragma once

// Adds one data row per file of a folder, for tests that replay what a fuzz
// target once found:
//
//   void TstX::findings_data()
//   {
//       QTest::addColumn<QString>("path");
//       vxtest::addFileRows(QStringLiteral(SENTREL_TEST_DATA_DIR "/fuzz_x"));
//   }
//
// Rows are named after the files, in name order; without files there is one
// row "none" with an empty path.

#include <QDir>
#include <QString>
#include <QStringList>
#include <QtTest/QTest>

namespace vxtest {

inline void addFileRows(const QString& folder)
{
    const QDir files(folder);
    const QStringList names = files.entryList(QDir::Files, QDir::Name);
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << files.filePath(name);
    if (names.isEmpty())
        QTest::newRow("none") << QString();
}

} // namespace vxtest
