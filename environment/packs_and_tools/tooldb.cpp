/*
 * Holds the loaded tools in one list and answers every lookup with a linear scan in list order.
 * addTool is the only method here that changes the list, and it keeps one entry per id, so each
 * answer depends on the order in which tools were added and replaced. Program queries join each
 * tool's own program list, tool by tool.
 */
#include "environment/packs_and_tools/tooldb.h"

#include "environment/packs_and_tools/program.h"
#include "environment/packs_and_tools/tool.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

std::shared_ptr<const Tool> ToolDb::toolById(const QString& id) const
{
    for (const auto& tool : m_tools) {
        // addTool keeps ids unique, so the first match is the only one.
        if (tool->id() == id)
            return tool;
    }
    return nullptr;
}

std::shared_ptr<const Tool> ToolDb::toolByName(const QString& name) const
{
    for (const auto& tool : m_tools) {
        // Names are not kept unique, so the earliest tool in the list with this name wins.
        if (tool->name() == name)
            return tool;
    }
    return nullptr;
}

QVector<std::shared_ptr<const Program>> ToolDb::allPrograms() const
{
    QVector<std::shared_ptr<const Program>> result;
    for (const auto& tool : m_tools)
        result += tool->programs();
    return result;
}

QVector<std::shared_ptr<const Program>> ToolDb::programsWithIcon() const
{
    QVector<std::shared_ptr<const Program>> result;
    for (const auto& tool : m_tools)
        result += tool->programsWithIcon();
    return result;
}

std::shared_ptr<const Program> ToolDb::programByShortName(const QString& shortName) const
{
    for (const auto& tool : m_tools) {
        if (auto program = tool->programByShortName(shortName))
            return program;
    }
    return nullptr;
}

QVector<std::shared_ptr<const Program>> ToolDb::programsForExtension(const QString& extension,
                                                                     bool& priorityFound) const
{
    // A leading dot is dropped, so ".c" and "c" match the same entries.
    const QString ext = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    const auto candidates = programsWithIcon();
    QVector<std::shared_ptr<const Program>> result;
    for (const auto& program : candidates) {
        if (program->priorityExtensions().contains(ext))
            result.append(program);
    }
    // Priority matches come first; priorityFound says only whether that first group is non-empty,
    // and ordinary matches are still appended after it.
    priorityFound = !result.isEmpty();
    for (const auto& program : candidates) {
        if (program->extensions().contains(ext))
            result.append(program);
    }
    return result;
}

ToolDb::AddResult ToolDb::addTool(std::shared_ptr<const Tool> tool)
{
    int found = -1;
    for (int i = 0; i < m_tools.size(); ++i) {
        if (m_tools.at(i)->id() == tool->id()) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        m_tools.append(std::move(tool));
        return AddResult::Added;
    }
    const Tool& existing = *m_tools.at(found);
    // Version is checked before origin, so an external tool at an equal or lower version is
    // Dropped, not Refused. For example, against a tools-folder 2.1, an external 2.0 is Dropped
    // and an external 3.0 is Refused.
    if (existing.version().compare(tool->version()) >= 0)
        return AddResult::Dropped;
    if (tool->origin().kind == ToolOrigin::External && existing.origin().kind == ToolOrigin::ToolsFolder)
        return AddResult::Refused;
    // A replacement moves to the end of the list, after tools that were added later than the one
    // it replaces.
    m_tools.remove(found);
    m_tools.append(std::move(tool));
    return AddResult::Replaced;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
