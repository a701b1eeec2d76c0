#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class QAction;
class QWidget;

namespace nimbar {
namespace config_toolkit {

// A window's recent files: the list, newest first and at most `count` long,
// and one hidden action per place for the File menu. Choosing an entry asks
// the window to open it (openRequested). Whether the list is kept at all,
// and where it is stored, is the window's business (VxMainWindowExt).
class VxRecentFiles : public QObject
{
    Q_OBJECT

public:
    static constexpr int count = 9;

    // The actions are children of `window`, hidden until shown.
    explicit VxRecentFiles(QWidget* window);
    ~VxRecentFiles() override;

    const QStringList& files() const { return m_files; }
    // As read from the settings: a longer list is cut to `count` when `cut`.
    void setFiles(const QStringList& files, bool cut);
    // Puts the path first, once, and drops what falls past `count`.
    void add(const QString& path);
    void remove(const QString& path);

    const QVector<QAction*>& actions() const { return m_actions; }
    // Shown above the entries while any is; may be null.
    QAction* separator() const { return m_separator; }
    void setSeparator(QAction* separator) { m_separator = separator; }
    // Shows the first `shown` entries (at most `count`) with their paths.
    void showActions(int shown);

signals:
    void openRequested(const QString& path);

private:
    QStringList m_files;
    QVector<QAction*> m_actions;
    QAction* m_separator = nullptr;
};

} // namespace config_toolkit
} // namespace nimbar
