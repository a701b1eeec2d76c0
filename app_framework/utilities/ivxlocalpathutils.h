#pragma once

#include "app_framework/utilities/ivxtoolspathutils.h"
#include "app_framework/utilities/supportlibrary.h"

#include <QFileInfo>
#include <QStringList>
#include <QVector>

#include <functional>

namespace nimbar {
namespace config_toolkit {

// What a configurator asks about the content of the configurator support
// libraries a project uses, beside the tool questions.
class IVxLocalPathUtils : public IVxToolsPathUtils
{
public:
    virtual int tag() const = 0;
    // One "<name> <version>" per library, in natural order, each once.
    virtual QStringList libraryDescriptions() const = 0;
    virtual const QStringList& supportLibraryFiles() const = 0;
    // The content folders of a kind (SupportLibraryContent), in the order found.
    virtual const QVector<SupportLibraryEntry>& entries(int kind) const = 0;
    // The greatest of the floor and every folder version of the kind.
    virtual VxVersion newestVersion(int kind, const VxVersion& floor) const = 0;
    // Every file below the kind's folders whose suffix is one of the
    // extensions (every file when none is given); hidden files too.
    virtual void forEachFile(int kind, const QStringList& extensions,
                             const std::function<void(const QFileInfo&)>& callback) const = 0;
    // The first library whose content is older, or newer, than the tools support.
    virtual VxError checkNotOlder() const = 0;
    virtual VxError checkNotNewer() const = 0;
};

} // namespace config_toolkit
} // namespace nimbar
