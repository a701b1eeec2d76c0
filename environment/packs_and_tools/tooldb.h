#pragma once

#include "environment/packs_and_tools/itooldb.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The tool database the TOOLS load step fills. A new one replaces the
// environment's at every run of that step; holders of an old one keep it
// unchanged.
class ToolDb : public IToolDb
{
public:
    // What addTool did with a tool.
    enum class AddResult {
        Added, // the id was new
        Replaced, // a lower version of the id was removed; the new one is last
        Dropped, // the database already holds this id at an equal or higher version
        Refused // an external tool with a higher version than a tools-folder tool
    };

    int32_t count() const override { return m_tools.size(); }
    std::shared_ptr<const Tool> toolById(const QString& id) const override;
    std::shared_ptr<const Tool> toolByName(const QString& name) const override;
    QVector<std::shared_ptr<const Program>> allPrograms() const override;
    QVector<std::shared_ptr<const Program>> programsWithIcon() const override;
    std::shared_ptr<const Program> programByShortName(const QString& shortName) const override;
    QVector<std::shared_ptr<const Program>> programsForExtension(const QString& extension,
                                                                 bool& priorityFound) const override;
    const QVector<std::shared_ptr<const Tool>>& tools() const override { return m_tools; }

    // Keeps one tool per id, the highest version; among equal versions the
    // first one added. A tool from an external-tool folder never replaces
    // one from the environment's tools folder: any account that can write
    // the all-users registry could otherwise swap the programs the
    // environment runs. Packs still replace lower versions.
    AddResult addTool(std::shared_ptr<const Tool> tool);

private:
    QVector<std::shared_ptr<const Tool>> m_tools;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
