#include "environment/packs_and_tools/program.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

Program::Program(std::weak_ptr<const Tool> tool, const QString& id, const QString& displayName, const QString& exe,
                 const QString& type)
    : m_tool(std::move(tool))
    , m_id(id)
    , m_type(type)
    , m_exe(exe)
    , m_displayName(displayName)
{ }

// The base is default-constructed on purpose: a copy is a new object whose
// shared-from-this link is set by whoever takes ownership of it.
Program::Program(const Program& other)
    : std::enable_shared_from_this<Program>()
    , m_tool(other.m_tool)
    , m_id(other.m_id)
    , m_type(other.m_type)
    , m_exe(other.m_exe)
    , m_icon(other.m_icon)
    , m_displayName(other.m_displayName)
    , m_priorityExtensions(other.m_priorityExtensions)
    , m_extensions(other.m_extensions)
    , m_fileNames(other.m_fileNames)
    , m_platforms(other.m_platforms)
    , m_cmdMakeTarget(other.m_cmdMakeTarget)
    , m_openFile(other.m_openFile)
    , m_newFile(other.m_newFile)
    , m_codeGenerators(other.m_codeGenerators)
    , m_prjMakeTargets(other.m_prjMakeTargets)
    , m_appMakeTargets(other.m_appMakeTargets)
    , m_makeVars(other.m_makeVars)
    , m_shortName(other.m_shortName)
    , m_compatOpen(other.m_compatOpen)
{ }

Program::~Program() = default;

void Program::addCodeGenerator(const CodeGenerator& generator)
{
    m_codeGenerators.append(std::make_shared<CodeGenerator>(generator));
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
