/*
 * Lists the icon names of the shared widgets' resource bundle, built once on first call and
 * returned by reference.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace vxtest {

// The 44 names of the shared widgets' icon bundle (":/images/<name>").
inline const QStringList& sharedWidgetIconNames()
{
    // The names are separated by single spaces, so the split gives one entry per name and no empty
    // entries.
    static const QStringList names
        = QStringLiteral(
              "accept add add_node arrowdown arrowup check_all clear collapseall copy cut delete eclipse edit "
              "ellipsis error expandall export filter globe help import info lock locked new no-globe open "
              "paste redo reject reset save saveall search task uncheck_all undo unlocked upgrade-major "
              "upgrade-minor warning zoomin zoomout zoomtofit")
              .split(QLatin1Char(' '));
    return names;
}

} // namespace vxtest
