#pragma once

// Makes a folder the process's current folder while the object lives, and
// puts the previous one back afterwards (also when a check fails).
//
//   vxtest::CurrentFolder inEmpty(emptyDir.path());

#include <QDir>
#include <QString>

namespace vxtest {

class CurrentFolder
{
public:
    explicit CurrentFolder(const QString& folder)
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~CurrentFolder() { QDir::setCurrent(m_previous); }

    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    QString m_previous;
};

} // namespace vxtest
