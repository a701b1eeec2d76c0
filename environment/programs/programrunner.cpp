/*
 * ProgramRunner binds one Program to a fixed argument list and to a Runner it creates as its child
 * QObject. It starts the program's executable from the tool's folder and re-emits the runner's
 * finished and output signals with the program attached. Program's factories build these runners:
 * createRunner takes the arguments as given. The profile and code-generator factories build them
 * by macro-evaluating a template in buildArguments, and return null when that fails.
 * profileVariables scans a profile template for the names enclosed in $$ pairs.
 */
#include "environment/programs/programrunner.h"

#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/packs_and_tools/program.h"
#include "environment/packs_and_tools/tool.h"
#include "environment/programs/macroevaluator.h"
#include "environment/programs/runner.h"

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// The Runner gets this as its parent, so it is destroyed with the ProgramRunner.
ProgramRunner::ProgramRunner(std::shared_ptr<const Program> program, const QStringList& arguments)
    : m_runner(new Runner(this))
    , m_program(std::move(program))
    , m_arguments(arguments)
{
    // The function-local static registers the metatype once per process, under the fully qualified
    // name used in the signal signatures. This lets those signals travel through queued
    // connections.
    static const int programType
        = qRegisterMetaType<std::shared_ptr<const Program>>("std::shared_ptr<const tessaro::nbk::nbkqueryapi::Program>");
    Q_UNUSED(programType)
    connect(m_runner, &Runner::finished, this, [this](bool success) { emit finished(m_program, success); });
    connect(m_runner, &Runner::standardOutReady, this,
            [this](const QString& text) { emit standardOutReady(m_program, text); });
    connect(m_runner, &Runner::standardErrorReady, this,
            [this](const QString& text) { emit standardErrorReady(m_program, text); });
}

ProgramRunner::~ProgramRunner() = default;

void ProgramRunner::start(int mode)
{
    // A failure left by an earlier start must not hide the runner's message for this one.
    m_startError.clear();
    // Set on every start, so one object can alternate between detached and attached starts.
    m_runner->setDetached(mode == StartDetached);
    // The program holds its tool weakly; lock() gives null once the tool is gone.
    const std::shared_ptr<const Tool> tool = m_program->tool().lock();
    // Without its folder the exe path would be taken relative to wherever we
    // happen to be, and might start something else.
    if (!tool)
        m_startError = tr("the tool of the program '%1' no longer exists").arg(m_program->shortName());
    else if (!tool->directory().exists())
        m_startError = tr("the folder '%1' of the tool of the program '%2' does not exist")
                           .arg(tool->directory().absolutePath(), m_program->shortName());
    // An attached start reports the failure through finished(false) because the runner never ran.
    // A detached start emits nothing, as a detached Runner run does not, so the caller must read
    // errorMessage().
    if (!m_startError.isEmpty()) {
        if (mode != StartDetached)
            emit finished(m_program, false);
        return;
    }
    // Only StartAndWait blocks until the end of the run; StartAttached returns once the child has
    // started or failed to start.
    m_runner->run(tool->directory().absoluteFilePath(m_program->exe()), m_arguments, mode == StartAndWait);
}

void ProgramRunner::run(bool wait)
{
    // The attached mode that does not wait is reachable only through start(StartAttached).
    start(wait ? StartAndWait : StartDetached);
}

QString ProgramRunner::commandLine() const
{
    // Uses the exe as written rather than the path resolved against the tool folder, and joins
    // without quoting. For example, bin/gen with {"-o", "out dir"} gives "bin/gen -o out dir".
    QString line = m_program->exe();
    for (const QString& argument : m_arguments)
        line += QLatin1Char(' ') + argument;
    return line;
}

QString ProgramRunner::errorMessage() const
{
    // A start error, when present, takes precedence over whatever the runner last reported.
    return m_startError.isEmpty() ? m_runner->errorMessage() : m_startError;
}

// ---- Program factories ----------------------------------------------------

std::shared_ptr<ProgramRunner> Program::createRunner(const QStringList& arguments) const
{
    // shared_from_this() requires that this Program is already owned by a std::shared_ptr.
    return std::make_shared<ProgramRunner>(shared_from_this(), arguments);
}

std::shared_ptr<ProgramRunner> Program::createProfileRunner(int profile, INimbarraEnv* env,
                                                            const QMap<QString, QString>& variables,
                                                            QueryAPIErrorList* errors,
                                                            std::shared_ptr<CodeGenerator> generator) const
{
    // Same as the code-generator path but without a project, so macros are evaluated without
    // project information.
    return createCodeGeneratorRunner(profile, env, nullptr, variables, errors, std::move(generator));
}

std::shared_ptr<ProgramRunner> Program::createCodeGeneratorRunner(int profile, INimbarraEnv* env,
                                                                  ProjectInfo* project,
                                                                  const QMap<QString, QString>& variables,
                                                                  QueryAPIErrorList* errors,
                                                                  std::shared_ptr<CodeGenerator> generator) const
{
    const std::shared_ptr<const Program> self = shared_from_this();
    QStringList arguments;
    // When building fails, the reason is in errors (if given) and no runner is made.
    if (!buildArguments(profile, env, project, arguments, variables, errors, generator))
        return nullptr;
    return std::make_shared<ProgramRunner>(self, arguments);
}

bool Program::buildArguments(int profile, INimbarraEnv* env, ProjectInfo* project, QStringList& arguments,
                             const QMap<QString, QString>& variables, QueryAPIErrorList* errors,
                             const std::shared_ptr<CodeGenerator>& generator) const
{
    MacroEvaluator evaluator(env, project);
    evaluator.setOverrides(variables);
    const std::shared_ptr<const Tool> tool = m_tool.lock();
    const QString program = QStringLiteral("the program '") + m_shortName;
    // With a null error list a failure is silent and only the false result remains.
    const auto fail = [errors](const QString& message) {
        if (errors)
            errors->append(QueryAPIError(QueryAPIError::SeverityError, message), false);
        return false;
    };

    QString text;
    QString profileName;
    // Any other profile value succeeds with the arguments left untouched, which is an empty list
    // when called from the factory.
    switch (profile) {
    case NewProfile:
        if (m_newFile.isEmpty())
            return fail(program + QStringLiteral("' does not support the 'New' profile"));
        text = m_newFile;
        profileName = QStringLiteral("new");
        break;
    case OpenProfile:
        if (m_openFile.isEmpty())
            return fail(program + QStringLiteral("' does not support the 'Open' profile"));
        text = m_openFile;
        profileName = QStringLiteral("open");
        break;
    case CodeGeneratorProfile:
        // The generator must be one of this program's own; a null generator is named with an empty
        // string in the message.
        if (!generator || !m_codeGenerators.contains(generator))
            return fail(program + QStringLiteral("' does not contain the code generator '")
                        + (generator ? generator->name : QString()) + QLatin1Char('\''));
        text = generator->args;
        // The generator's failure names the 'new' profile, as tools' logs know it.
        profileName = QStringLiteral("new");
        break;
    default:
        return true;
    }
    QString result;
    QString evaluationErrors;
    if (evaluator.evaluate(tool, text, result, evaluationErrors) != MacroEvaluator::SUCCESS)
        return fail(program + QStringLiteral("', profile '") + profileName
                    + QStringLiteral("' failed macro evaluation - ") + evaluationErrors);
    // The result is split on single blanks with empty pieces dropped, so "a  b " gives {"a", "b"}.
    // A value containing a blank becomes several arguments.
    arguments = result.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return true;
}

QStringList Program::profileVariables(int profile) const
{
    // Only the New and Open profiles have a template; any other profile gives an empty list.
    const QString text = profile == NewProfile ? m_newFile : profile == OpenProfile ? m_openFile : QString();
    QStringList names;
    bool inside = false;
    QString current;
    int i = 0;
    // Each step inspects a pair of characters, so the loop stops one before the end. A name whose
    // closing $$ is missing is never appended.
    while (i < text.size() - 1) {
        const QChar c = text.at(i);
        const QChar next = text.at(i + 1);
        // The first $$ opens a name and the next one closes it, keeping only the part before the
        // first ':'. For example, "-o $$OUT:default$$ $$IN$$" gives {"OUT", "IN"}.
        if (c == QLatin1Char('$') && next == QLatin1Char('$')) {
            if (inside)
                names.append(current.split(QLatin1Char(':')).first());
            else
                current.clear();
            inside = !inside;
            i += 2;
        } else if (c == QLatin1Char('\\') && next == QLatin1Char('$')) {
            if (inside)
                current += QStringLiteral("\\$");
            i += 2;
        } else {
            if (inside)
                current += c;
            ++i;
        }
    }
    return names;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
