/*
 * Keeps the recent-file list and a fixed pool of menu actions apart: the constructor makes `count`
 * hidden actions once, add, remove and setFiles only edit m_files, and the menu changes only when
 * showActions copies the leading paths onto the actions. Each action keeps its full path as data,
 * which its triggered handler emits.
 */
#include "app_framework/windows/vxrecentfiles.h"

#include <QAction>
#include <QWidget>

#include <algorithm>

namespace nimbar {
namespace config_toolkit {

VxRecentFiles::VxRecentFiles(QWidget* window)
    : QObject(window)
{
    for (int i = 0; i < count; ++i) {
        auto* action = new QAction(window);
        action->setVisible(false);
        connect(action, &QAction::triggered, this, [this, action] { emit openRequested(action->data().toString()); });
        m_actions.append(action);
    }
}

VxRecentFiles::~VxRecentFiles() = default;

void VxRecentFiles::setFiles(const QStringList& files, bool cut)
{
    m_files = files;
    // A longer list (written by hand or by another program) would otherwise
    // go back whole.
    if (cut && m_files.size() > count)
        m_files.erase(m_files.begin() + count, m_files.end());
}

void VxRecentFiles::add(const QString& path)
{
    // Removing first keeps one copy, so re-adding a listed path moves it to the front.
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > count)
        m_files.removeLast();
}

void VxRecentFiles::remove(const QString& path)
{
    m_files.removeAll(path);
}

void VxRecentFiles::showActions(int shown)
{
    // E.g. shown 20 with 4 files gives 4, so m_files.at(i) stays in range.
    shown = std::min({shown, count, int(m_files.size())});
    for (int i = 0; i < m_actions.size(); ++i) {
        QAction* action = m_actions.at(i);
        if (i < shown) {
            const QString& path = m_files.at(i);
            // "&" would be taken as a mnemonic and vanish from the menu.
            QString shownPath = path;
            shownPath.replace(QLatin1Char('&'), QLatin1String("&&"));
            // Numbering from i + 1 gives the entries the mnemonics 1 to 9.
            action->setText(tr("&%1 %2").arg(i + 1).arg(shownPath));
            action->setData(path);
            action->setStatusTip(tr("Open %1.").arg(path));
            action->setVisible(true);
        } else {
            action->setVisible(false);
        }
    }
    if (m_separator)
        m_separator->setVisible(shown > 0);
}

} // namespace config_toolkit
} // namespace nimbar
