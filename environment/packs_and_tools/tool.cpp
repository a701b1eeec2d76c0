/*
 * Holds a tool's origin, id, name, version and folder, together with the list of its programs and
 * three stores addressed by key and platform: props as JSON values, make vars and text values as
 * strings. The accessors pass straight to each store's value, keys, contains, setForPlatform and
 * setForAll, so per-platform and all-platform settings are resolved there. environment turns the
 * make vars and compat-open entries into NAME=value lines through macro expansion.
 */
#include "environment/packs_and_tools/tool.h"

#include "environment/installation/wellknownfolders.h"
#include "environment/programs/macroevaluator.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

Tool::Tool(const ToolOrigin& origin, const QString& id, const QString& name, const Version& version,
           const QDir& directory)
    : m_origin(origin)
    , m_id(id)
    , m_name(name)
    , m_version(version)
    , m_directory(directory)
{ }

Tool::~Tool() = default;

QJsonValue Tool::prop(const QString& key, const QString& platform) const
{
    return m_props.value(key, platform);
}

QStringList Tool::propKeys(const QString& platform) const
{
    return m_props.keys(platform);
}

bool Tool::hasProp(const QString& key, const QString& platform) const
{
    return m_props.contains(key, platform);
}

void Tool::setProp(const QString& key, const QJsonValue& value, const QString& platform)
{
    m_props.setForPlatform(key, value, platform);
}

void Tool::setPropForAll(const QString& key, const QJsonValue& value)
{
    m_props.setForAll(key, value);
}

QString Tool::makeVar(const QString& key, const QString& platform) const
{
    return m_makeVars.value(key, platform);
}

QStringList Tool::makeVarKeys(const QString& platform) const
{
    return m_makeVars.keys(platform);
}

bool Tool::hasMakeVar(const QString& key, const QString& platform) const
{
    return m_makeVars.contains(key, platform);
}

void Tool::setMakeVar(const QString& key, const QString& value, const QString& platform)
{
    m_makeVars.setForPlatform(key, value, platform);
}

void Tool::setMakeVarForAll(const QString& key, const QString& value)
{
    m_makeVars.setForAll(key, value);
}

QString Tool::textValue(const QString& key, const QString& platform) const
{
    return m_textValues.value(key, platform);
}

QStringList Tool::textValueKeys(const QString& platform) const
{
    return m_textValues.keys(platform);
}

bool Tool::hasTextValue(const QString& key, const QString& platform) const
{
    return m_textValues.contains(key, platform);
}

void Tool::setTextValue(const QString& key, const QString& value, const QString& platform)
{
    m_textValues.setForPlatform(key, value, platform);
}

void Tool::setTextValueForAll(const QString& key, const QString& value)
{
    m_textValues.setForAll(key, value);
}

bool Tool::hasProgram(const QString& id) const
{
    for (const auto& program : m_programs) {
        if (program->id() == id)
            return true;
    }
    return false;
}

bool Tool::hasProgramWithShortName(const QString& shortName) const
{
    return programByShortName(shortName) != nullptr;
}

// Linear search that returns the first program with the given short name, or null;
// hasProgramWithShortName builds on it.
std::shared_ptr<const Program> Tool::programByShortName(const QString& shortName) const
{
    for (const auto& program : m_programs) {
        if (program->shortName() == shortName)
            return program;
    }
    return nullptr;
}

QVector<std::shared_ptr<const Program>> Tool::programsWithIcon() const
{
    QVector<std::shared_ptr<const Program>> result;
    for (const auto& program : m_programs) {
        if (program->hasIcon())
            result.append(program);
    }
    return result;
}

void Tool::addProgram(const Program& program)
{
    // make_shared links the copy's shared-from-this to its new owner.
    m_programs.append(std::make_shared<Program>(program));
}

// Entries come in a fixed order: the tool's make vars for the host platform, then each program's
// make vars, then the VX_OPEN_ entries, which are added only when a project is given. Names are
// not deduplicated, so a make var set on both the tool and a program appears twice. For short name
// "my-tool" and compat key "a", the name is VX_OPEN_my_tool_a.
QStringList Tool::environment(INimbarraEnv* env, std::shared_ptr<ProjectInfo> project) const
{
    std::shared_ptr<const Tool> self;
    MacroEvaluator evaluator(env, project.get());
    QStringList entries;
    // An entry whose value does not expand is left out: the program then
    // runs without it rather than with an unexpanded text.
    const auto add = [&](const QString& name, const QString& text) {
        QString value;
        QString errors;
        // shared_from_this is fetched once, on the first entry; it requires the Tool to be owned
        // by a std::shared_ptr.
        if (!self)
            self = shared_from_this();
        if (evaluator.evaluate(self, text, value, errors) == MacroEvaluator::SUCCESS)
            entries.append(name + QLatin1Char('=') + value);
    };
    const QString platform = hostPlatformName();
    for (const QString& key : makeVarKeys(platform))
        add(QStringLiteral("VX_TOOL_") + key, makeVar(key, platform));
    for (const auto& program : m_programs) {
        const QMap<QString, QString>& vars = program->makeVars();
        for (auto it = vars.constBegin(); it != vars.constEnd(); ++it)
            add(QStringLiteral("VX_TOOL_") + it.key(), it.value());
    }
    if (project) {
        for (const auto& program : m_programs) {
            // Programs without a short name or without compat-open entries contribute nothing.
            if (program->shortName().isEmpty() || program->compatOpen().isEmpty())
                continue;
            const QString prefix
                = QStringLiteral("VX_OPEN_") + QString(program->shortName()).replace(QLatin1Char('-'), QLatin1Char('_'))
                + QLatin1Char('_');
            const QMap<QString, QString>& compat = program->compatOpen();
            for (auto it = compat.constBegin(); it != compat.constEnd(); ++it)
                add(prefix + it.key(), it.value());
        }
    }
    return entries;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
