#pragma once

#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class Program;
class Tool;

// The tools of the installation with their programs, as the TOOLS load
// step found them. Lookups compare texts exactly (letter case counts) and
// return the first match in database order.
class IToolDb
{
public:
    virtual ~IToolDb() = default;

    virtual int32_t count() const = 0;
    // Null when no tool has this id.
    virtual std::shared_ptr<const Tool> toolById(const QString& id) const = 0;
    // Null when no tool has this name.
    virtual std::shared_ptr<const Tool> toolByName(const QString& name) const = 0;
    // Every program of every tool: tools in database order, programs in file order.
    virtual QVector<std::shared_ptr<const Program>> allPrograms() const = 0;
    // allPrograms() restricted to programs with an icon.
    virtual QVector<std::shared_ptr<const Program>> programsWithIcon() const = 0;
    // The first program of allPrograms() with this short name (not its id); null when none.
    virtual std::shared_ptr<const Program> programByShortName(const QString& shortName) const = 0;
    // Programs with an icon that open files with this extension (a leading
    // "." is ignored): those that list it as a priority extension first,
    // then those that list it as an extension. `priorityFound` tells whether
    // the first group is not empty. A program in both lists appears twice.
    virtual QVector<std::shared_ptr<const Program>> programsForExtension(const QString& extension,
                                                                         bool& priorityFound) const = 0;
    virtual const QVector<std::shared_ptr<const Tool>>& tools() const = 0;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
