#pragma once

// The fixture project (data/project) copied into a fresh temporary folder,
// and the policy document as the application wires it: configuration, file
// manager, and a tab widget as the views' parent.
//
//   viewtest::PolicyProject project;                 // <tmp>/project/...
//   viewtest::PolicyDocument document;
//   QVERIFY_VX(document.open(project.policyPath()));
//   VxCoreCM4View view(&document.manager, &document.tabs);
//
// The project: ".keltrove" naming policy/policy_multi_CM0_CM4.json (dual
// image, SWAP, target ORLIN64-A1), policy/policy_single_CM0_CM4.json (single
// image, OVERWRITE), policy/policy_multi_CM0_CM4_debug_disabled.json (m0p, m4
// and the System DAP Disabled), keys/ with custom keys 1, 3 and 5 (ids 6, 8
// and 10) and the OEM key pair, but not custom keys 2 and 4 (ids 7 and 9).

#include "configurator_core/notices/vxgenericlocation.h"
#include "configurator_core/notices/vxnotice.h"
#include "configurator_core/notices/vxnoticetype.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

namespace viewtest {

inline const QString dualImagePolicy = QStringLiteral("policy_multi_CM0_CM4.json");
inline const QString singleImagePolicy = QStringLiteral("policy_single_CM0_CM4.json");
inline const QString debugDisabledPolicy = QStringLiteral("policy_multi_CM0_CM4_debug_disabled.json");

// Copies the folder from, hidden files and empty folders included, into to.
inline bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        if (it.fileInfo().isDir() ? !QDir().mkpath(target)
                                  : !(QDir().mkpath(QFileInfo(target).path()) && QFile::copy(source, target)))
            return false;
    }
    return true;
}

class PolicyProject
{
public:
    PolicyProject() { m_valid = m_dir.isValid() && copyTree(QStringLiteral(SENTREL_TEST_DATA_DIR "/project"), path()); }

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.filePath(QStringLiteral("project")); }
    QString policyFolder() const { return path() + QStringLiteral("/policy"); }
    QString keysFolder() const { return path() + QStringLiteral("/keys"); }
    QString policyPath(const QString& fileName = dualImagePolicy) const
    {
        return policyFolder() + QLatin1Char('/') + fileName;
    }
    // Writes a file below the project; returns its absolute path.
    QString writeFile(const QString& relativePath, const QByteArray& content = QByteArray("x\n")) const
    {
        const QString absolute = QDir(path()).filePath(relativePath);
        QDir().mkpath(QFileInfo(absolute).absolutePath());
        QFile file(absolute);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return QString();
        return absolute;
    }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

struct PolicyDocument
{
    PolicyDocument() { configuration.setConfigManager(&manager); }

    nimbar::config_toolkit::VxError open(const QString& path) { return manager.open(path); }
    nimbar::config_toolkit::VxNotices notices()
    {
        nimbar::config_toolkit::VxNotices out;
        configuration.notices(out);
        return out;
    }

    nimbar::security::VxConfiguration configuration {1, 40, 0};
    nimbar::security::VxConfigManager manager {&configuration};
    QTabWidget tabs;
};

// An error notice located at "group|property" (or any first path element).
inline nimbar::config_toolkit::VxNotice noticeAt(const QString& first,
                                                 const nimbar::config_toolkit::VxNoticeType& type
                                                 = nimbar::config_toolkit::policyErrorNoticeType())
{
    return nimbar::config_toolkit::VxNotice(
        type, std::make_shared<nimbar::config_toolkit::VxGenericLocation>(first, QStringList {first}),
        QStringLiteral("about %1").arg(first));
}

inline nimbar::config_toolkit::VxGenericLocation locationAt(const QString& first)
{
    return nimbar::config_toolkit::VxGenericLocation(first, QStringList {first});
}

} // namespace viewtest
