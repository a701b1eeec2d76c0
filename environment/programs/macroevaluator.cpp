/*
 * Expands "$$NAME:arg:…$$" pseudo variables in a text. evaluate copies plain runs, turns "\$" into
 * "$", and hands each sequence to scanSequence. evaluatePseudoVariable then splits the sequence's
 * content on ':' into a name and arguments. It dispatches to the handler that registerHandlers
 * stored under that name, or uses an override value when one is set for a registered name.
 * Handlers start with shared checks (checkArguments, checkProject, application), and FINDFILE,
 * FINDDIR and CFGARGS all go through search over the project. Every step reports SUCCESS,
 * NOT_FOUND or FAILED with a message, and evaluate stops at the first status other than SUCCESS.
 */
#include "environment/programs/macroevaluator.h"

#include "environment/applications/appinfo.h"
#include "environment/applications/projectinfo.h"
#include "environment/errors_and_log/queryapierrorlist.h"
#include "environment/installation/inimbarraenv.h"
#include "environment/packs_and_tools/tool.h"
#include "manifests/bspinstance.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

namespace {

// The search kinds that FINDFILE, FINDDIR and CFGARGS accept; search treats any kind other than
// 'all', 'bsp' and 'project' as 'bsp_project'. FINDFILE and CFGARGS compare the kind as written,
// while FINDDIR lowercases it first, so 'BSP' passes only FINDDIR.
const QStringList kSearchKinds {QStringLiteral("bsp"), QStringLiteral("project"), QStringLiteral("all"),
                                QStringLiteral("bsp_project")};

// Message for an invalid regular expression given as the first argument of `name`.
QString regexError(const QString& name, const QString& pattern)
{
    return QStringLiteral("the first argument to '") + name
        + QStringLiteral("' was not a valid regular expressions - '") + pattern + QLatin1Char('\'');
}

// Message for a kind not in kSearchKinds, given as the second argument of FINDFILE or FINDDIR.
QString kindError(const QString& name, const QString& kind)
{
    return QStringLiteral("the second argument to '") + name
        + QStringLiteral("' must be either 'all', 'bsp', or 'project', got '") + kind + QLatin1Char('\'');
}

// Message for a form other than 'relative', 'full' or 'absolute', given as the third argument of
// FINDFILE or FINDDIR.
QString formError(const QString& name, const QString& form)
{
    return QStringLiteral("the third argument to '") + name
        + QStringLiteral("' must be either 'relative' or 'full', got '") + form + QLatin1Char('\'');
}

} // namespace

// The application's data version is read once here, when application data is loaded, and stays 0
// otherwise; toolPath uses it to resolve the 'nbk3x_nbk2x' form. Handlers are registered last, and
// the lambdas capture this, so they act on the evaluator that registered them.
MacroEvaluator::MacroEvaluator(INimbarraEnv* env, ProjectInfo* project)
    : m_env(env)
    , m_project(project)
{
    if (const std::shared_ptr<AppInfo> app = appInfo())
        m_appDataVersion = app->dataVersion();
    registerHandlers();
}

MacroEvaluator::~MacroEvaluator() = default;

// Null when no application data is loaded, or when the environment throws anything derived from
// std::exception while returning it. The const is cast away because handlers call mutableProjects
// on the result.
std::shared_ptr<AppInfo> MacroEvaluator::appInfo() const
{
    if (!hasApplication())
        return nullptr;
    try {
        return std::const_pointer_cast<AppInfo>(m_env->appInfo());
    } catch (const std::exception&) {
        return nullptr;
    }
}

// False for a null environment, so appInfo never dereferences a null m_env.
bool MacroEvaluator::hasApplication() const
{
    return m_env && m_env->isDataLoaded(LoadFlags::APP_INFO);
}

// Walks the text once. For example, 'a\$b $$PROJECT_DIR$$' appends 'a', then '$' for the escape,
// then 'b ', then the project folder. A '$' or '\' that starts neither a sequence nor an escape is
// copied as is, including one that is the last character, so '\x' stays '\x' and a lone '$' stays
// '$'.
MacroEvaluator::EvalStatus MacroEvaluator::evaluate(std::shared_ptr<const Tool> tool, const QString& text,
                                                    QString& result, QString& errors)
{
    const int size = text.size();
    int i = 0;
    while (i < size) {
        // Plain text up to the next character that may start something.
        int plain = i;
        // Stops at each '$' and '\', since only these can begin a sequence or an escape.
        while (plain < size && text.at(plain) != QLatin1Char('$') && text.at(plain) != QLatin1Char('\\'))
            ++plain;
        if (plain > i) {
            result += text.midRef(i, plain - i);
            i = plain;
            continue;
        }
        // Guards the look-ahead at i + 1 when i is the last character.
        const bool last = i == size - 1;
        if (!last && text.at(i) == QLatin1Char('$') && text.at(i + 1) == QLatin1Char('$')) {
            QString name;
            QString error;
            int position = i;
            // `position` starts at the first '$' and comes back just past the closing '$$', where
            // scanning resumes.
            if (!scanSequence(text, position, name, error)) {
                errors += error + QLatin1Char('\n');
                return FAILED;
            }
            QString value;
            const EvalStatus status = evaluatePseudoVariable(tool, name, value, error);
            // NOT_FOUND stops the evaluation too. The handler's message is appended even when it
            // is empty, which leaves an empty line in `errors`.
            if (status != SUCCESS) {
                errors += error + QLatin1Char('\n');
                return status;
            }
            result += value;
            i = position;
        } else if (!last && text.at(i) == QLatin1Char('\\') && text.at(i + 1) == QLatin1Char('$')) {
            result += QLatin1Char('$');
            i += 2;
        } else {
            result += text.at(i);
            ++i;
        }
    }
    return SUCCESS;
}

// Starts two characters after `position`, skipping the opening '$$'. Each step needs the current
// character and the next one, so when fewer than two remain no closing '$$' can follow. For
// example, '$$A$$' at 0 reads 'A', closes at 3 and returns with position 5. '$$$$' closes at once
// at position 4, four characters after the start, which marks it as empty. '\$' adds one '$' to
// the name and cannot close the sequence, and there is no escape for ':'.
bool MacroEvaluator::scanSequence(const QString& text, int& position, QString& name, QString& error) const
{
    const int start = position;
    const int size = text.size();
    position = start + 2;
    for (;;) {
        if (position >= size - 1) {
            error = QStringLiteral("missing trailing '$$' characters");
            return false;
        }
        const QChar c = text.at(position);
        const QChar next = text.at(position + 1);
        if (c == QLatin1Char('$') && next == QLatin1Char('$')) {
            position += 2;
            // The check counts raw characters, so only '$$$$' is rejected; '$$\$$$' yields the
            // name '$'.
            if (position - start == 4) {
                error = QStringLiteral("empty pseudo variable sequence '$$$$' is not allowed");
                return false;
            }
            return true;
        }
        if (c == QLatin1Char('\\') && next == QLatin1Char('$')) {
            name += QLatin1Char('$');
            position += 2;
        } else {
            name += c;
            ++position;
        }
    }
}

MacroEvaluator::EvalStatus MacroEvaluator::evaluatePseudoVariable(const std::shared_ptr<const Tool>& tool,
                                                                  const QString& sequence, QString& result,
                                                                  QString& error)
{
    // QString::split keeps empty parts, so 'FINDFILE:x::full' gives an empty kind and
    // 'ADDITIONAL_DEVICES:' gives one empty argument.
    const QStringList parts = sequence.split(QLatin1Char(':'));
    const QString name = parts.first();
    const auto handler = m_handlers.constFind(name);
    if (handler == m_handlers.constEnd()) {
        error = QStringLiteral("pseudo variable '") + name + QStringLiteral("' is not a valid value");
        return FAILED;
    }
    // Overrides are looked up only after the name is found among the handlers, so an override for
    // an unregistered name never applies. An override ignores the arguments and skips every check
    // the handler would make.
    const auto value = m_overrides.constFind(name);
    if (value != m_overrides.constEnd()) {
        result = value.value();
        return SUCCESS;
    }
    return handler.value()(tool, parts, result, error);
}

// Registers the same handler under each alias; QMap::insert replaces any earlier handler of the
// same name.
void MacroEvaluator::add(const QStringList& names, const Handler& handler)
{
    for (const QString& name : names)
        m_handlers.insert(name, handler);
}

// The name in parts[0] is not counted, so 'TOOLPATH:gcc:absolute' gives three parts and two
// arguments. `detail` is appended right after the expected count, as in ' (regex, kind, and
// result)'.
bool MacroEvaluator::checkArguments(const QString& name, const QStringList& parts, int expected,
                                    const QString& detail, QString& error) const
{
    const int given = parts.size() - 1;
    if (given == expected)
        return true;
    error = QStringLiteral("invalid number of arguments for '") + name + QStringLiteral("' pseudo variable, expected ")
        + QString::number(expected) + detail + QStringLiteral(", got ") + QString::number(given);
    return false;
}

// `error` is written only when there is no application.
std::shared_ptr<AppInfo> MacroEvaluator::application(const QString& name, QString& error) const
{
    const std::shared_ptr<AppInfo> app = appInfo();
    if (!app)
        error = QLatin1Char('\'') + name + QStringLiteral("' must be used in the context of an application");
    return app;
}

// A header line naming the pattern, then one absolute path per line.
QString MacroEvaluator::severalFound(const QString& pattern, const QVector<QFileInfo>& found)
{
    QString error = QStringLiteral("found multiple files matching '") + pattern + QLatin1Char('\'');
    for (const QFileInfo& file : found)
        error += QLatin1Char('\n') + file.absoluteFilePath();
    return error;
}

bool MacroEvaluator::checkProject(const QString& name, QString& error) const
{
    if (m_project)
        return true;
    error = QLatin1Char('\'') + name + QStringLiteral("' must be used in the context of a project");
    return false;
}

// Each handler reports errors under its first name, so 'APPDIR' fails with messages about
// 'APP_DIR'.
void MacroEvaluator::registerHandlers()
{
    // Handlers that take no argument and need a project.
    const auto projectValue = [this](const QString& name, std::function<QString()> value) -> Handler {
        // `value` runs only after both checks pass, so it may dereference m_project.
        return [this, name, value](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result,
                                   QString& error) {
            if (!checkArguments(name, parts, 0, QString(), error) || !checkProject(name, error))
                return FAILED;
            result = value();
            return SUCCESS;
        };
    };

    add({QStringLiteral("ADDITIONAL_DEVICES")}, [this](const std::shared_ptr<const Tool>&, const QStringList& parts,
                                                       QString& result, QString& error) {
        const QString name = QStringLiteral("ADDITIONAL_DEVICES");
        if (!checkArguments(name, parts, 1, QString(), error) || !checkProject(name, error))
            return FAILED;
        // One argument, the separator, where '%space' stands for a single space. For example,
        // devices 'a' and 'b' give 'a b' with '%space', and 'ab' with an empty argument.
        const QString separator = parts.at(1) == QLatin1String("%space") ? QStringLiteral(" ") : parts.at(1);
        result = m_project->additionalDevices().join(separator);
        return SUCCESS;
    });

    add({QStringLiteral("APP_DIR"), QStringLiteral("APPDIR")},
        [this](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result, QString& error) {
            const QString name = QStringLiteral("APP_DIR");
            if (!checkArguments(name, parts, 0, QString(), error))
                return FAILED;
            // APP_DIR needs only the application, not a project.
            const std::shared_ptr<AppInfo> app = application(name, error);
            if (!app)
                return FAILED;
            result = app->appDir().absolutePath();
            return SUCCESS;
        });

    add({QStringLiteral("APPINFO")},
        [this](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result, QString& error) {
            const QString name = QStringLiteral("APPINFO");
            if (!checkArguments(name, parts, 0, QString(), error) || !checkProject(name, error))
                return FAILED;
            return appInfoFile(result, error);
        });

    add({QStringLiteral("BSP_DIR"), QStringLiteral("BSPDIR")},
        [this](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result, QString& error) {
            const QString name = QStringLiteral("BSP_DIR");
            if (!checkArguments(name, parts, 0, QString(), error))
                return FAILED;
            const std::shared_ptr<AppInfo> app = application(name, error);
            if (!app)
                return FAILED;
            // The BSP comes from the application's first project, not from m_project.
            if (app->mutableProjects().isEmpty()) {
                error = QStringLiteral("'BSP_DIR' requires that projects must be loaded");
                return FAILED;
            }
            const std::shared_ptr<ProjectInfo> first = app->mutableProjects().first();
            const std::shared_ptr<BspInstance> bsp = first->activeBsp();
            if (!bsp) {
                error = QObject::tr("'BSP_DIR': No BSP instance for project '%1' (target '%2')")
                            .arg(first->name(), first->target());
                return FAILED;
            }
            result = bsp->directory().absolutePath();
            return SUCCESS;
        });

    add({QStringLiteral("CFGARGS")},
        [this](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result, QString& error) {
            const QString name = QStringLiteral("CFGARGS");
            if (!checkArguments(name, parts, 6, QString(), error) || !checkProject(name, error))
                return FAILED;
            return configuratorArguments(parts, result, error);
        });

    add({QStringLiteral("DEVICE")},
        [this](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result, QString& error) {
            const QString name = QStringLiteral("DEVICE");
            if (!checkArguments(name, parts, 0, QString(), error) || !checkProject(name, error))
                return FAILED;
            // The application's first project names the device, whichever
            // project the text is evaluated for.
            const std::shared_ptr<AppInfo> app = appInfo();
            // Uses appInfo rather than application, so a missing application is reported as
            // missing projects.
            if (!app || app->mutableProjects().isEmpty()) {
                error = QStringLiteral("'DEVICE' requires that projects must be loaded");
                return FAILED;
            }
            result = app->mutableProjects().first()->device();
            return SUCCESS;
        });

    add({QStringLiteral("DEVICE_SUPPORT_LIB")},
        [this](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result, QString& error) {
            const QString name = QStringLiteral("DEVICE_SUPPORT_LIB");
            if (!checkArguments(name, parts, 0, QString(), error) || !checkProject(name, error))
                return FAILED;
            return deviceSupportLibrary(result, error);
        });

    add({QStringLiteral("DEVICE_SUPPORT_LIB_OPT")},
        [this](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result, QString& error) {
            if (!checkArguments(QStringLiteral("DEVICE_SUPPORT_LIB_OPT"), parts, 0, QString(), error))
                return FAILED;
            // Unlike DEVICE_SUPPORT_LIB, this handler needs no project. Without one, or when no
            // library is found, the result is empty and the status is SUCCESS; only FAILED passes
            // its message on.
            result.clear();
            error.clear();
            if (!m_project)
                return SUCCESS;
            QString library;
            const EvalStatus status = deviceSupportLibrary(library, error);
            // For example, a library at /p/lib/devicesupport.xml gives '--library
            // /p/lib/devicesupport.xml'.
            if (status == SUCCESS)
                result = QStringLiteral("--library ") + library;
            else if (status == NOT_FOUND)
                error.clear();
            return status == NOT_FOUND ? SUCCESS : status;
        });

    add({QStringLiteral("FINDDIR")},
        [this](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result, QString& error) {
            if (!checkArguments(QStringLiteral("FINDDIR"), parts, 4, QStringLiteral(" (regex, kind, result, fail_type)"),
                                error)
                || !checkProject(QStringLiteral("FINDIR"), error))
                return FAILED;
            return findDir(parts, result, error);
        });

    add({QStringLiteral("FINDFILE")},
        [this](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result, QString& error) {
            if (!checkArguments(QStringLiteral("FINDFILE"), parts, 3, QStringLiteral(" (regex, kind, and result)"),
                                error)
                || !checkProject(QStringLiteral("FINDFILE"), error))
                return FAILED;
            return findFile(parts, result, error);
        });

    add({QStringLiteral("MPN_LIST_OPT")},
        [this](const std::shared_ptr<const Tool>&, const QStringList& parts, QString& result, QString& error) {
            result.clear();
            error.clear();
            if (!checkArguments(QStringLiteral("MPN_LIST_OPT"), parts, 0, QString(), error))
                return FAILED;
            // Empty without a project or with an empty list; otherwise 'a' and 'b' give
            // '--check-mpn-list a,b'.
            if (m_project && !m_project->mpnList().isEmpty())
                result = QStringLiteral("--check-mpn-list ") + m_project->mpnList().join(QLatin1Char(','));
            return SUCCESS;
        });

    add({QStringLiteral("PROJECT_DIR"), QStringLiteral("PROJECTDIR")},
        projectValue(QStringLiteral("PROJECT_DIR"), [this] { return m_project->projectDir().absolutePath(); }));

    add({QStringLiteral("TOOLDIR"), QStringLiteral("TOOL_DIR")},
        [this](const std::shared_ptr<const Tool>& tool, const QStringList& parts, QString& result, QString& error) {
            // toolDir checks for a tool before counting arguments, while toolPath counts arguments
            // first.
            return toolDir(tool, parts, result, error);
        });

    add({QStringLiteral("TOOLPATH")},
        [this](const std::shared_ptr<const Tool>& tool, const QStringList& parts, QString& result, QString& error) {
            return toolPath(tool, parts, result, error);
        });
}

// The pattern is not checked here, because each caller has already checked it with isValid.
// m_project must not be null, which checkProject ensures for every caller. Any kind other than
// 'all', 'bsp' and 'project' runs the active-BSP search and then the project search, with BSP
// matches first. Returns whether anything was found.
bool MacroEvaluator::search(const QString& kind, const QString& pattern, QVector<QFileInfo>& found) const
{
    const QRegularExpression expression(pattern);
    // The searches' own problems (a depth limit) are not this text's.
    QueryAPIErrorList discarded;
    if (kind == QLatin1String("all")) {
        found = m_project->findInSearchRoots(true, expression, true, QString(), &discarded);
    } else if (kind == QLatin1String("bsp")) {
        found = m_project->findInActiveBsp(expression, &discarded);
    } else if (kind == QLatin1String("project")) {
        found = m_project->findInProject(expression, &discarded);
    } else {
        found = m_project->findInActiveBsp(expression, &discarded);
        found += m_project->findInProject(expression, &discarded);
    }
    return !found.isEmpty();
}

// Validation order is kind, form, pattern, then the search, and the kind is compared as written.
// 'full' and 'absolute' both give the absolute path, while 'relative' gives it relative to the
// project folder: /p/src/a.c in project /p gives 'src/a.c'. No match is NOT_FOUND, and more than
// one match is FAILED with every path listed.
MacroEvaluator::EvalStatus MacroEvaluator::findFile(const QStringList& parts, QString& result, QString& error)
{
    const QString name = QStringLiteral("FINDFILE");
    const QString& pattern = parts.at(1);
    const QString& kind = parts.at(2);
    const QString& form = parts.at(3);
    if (!kSearchKinds.contains(kind)) {
        error = kindError(name, kind);
        return FAILED;
    }
    if (form != QLatin1String("relative") && form != QLatin1String("full") && form != QLatin1String("absolute")) {
        error = formError(name, form);
        return FAILED;
    }
    if (!QRegularExpression(pattern).isValid()) {
        error = regexError(name, pattern);
        return FAILED;
    }
    QVector<QFileInfo> found;
    if (!search(kind, pattern, found)) {
        error = QStringLiteral("No files found that match the expression given");
        return NOT_FOUND;
    }
    if (found.size() > 1) {
        error = severalFound(pattern, found);
        return FAILED;
    }
    const QString path = found.first().absoluteFilePath();
    result = form == QLatin1String("relative") ? m_project->projectDir().relativeFilePath(path) : path;
    return SUCCESS;
}

// Validates kind, fail type, form and pattern, in that order, and lowercases all but the pattern
// first. The result is the folder holding the single match, not the match itself: a match at
// /p/src/a.c gives /p/src, or 'src' with 'relative'. With no match, 'error' fails, 'ignore'
// returns NOT_FOUND and leaves `error` as it was, and 'project' gives the project folder.
MacroEvaluator::EvalStatus MacroEvaluator::findDir(const QStringList& parts, QString& result, QString& error)
{
    const QString name = QStringLiteral("FINDDIR");
    const QString& pattern = parts.at(1);
    const QString kind = parts.at(2).toLower();
    const QString form = parts.at(3).toLower();
    const QString failType = parts.at(4).toLower();
    if (!kSearchKinds.contains(kind)) {
        error = kindError(name, kind);
        return FAILED;
    }
    if (failType != QLatin1String("project") && failType != QLatin1String("error")
        && failType != QLatin1String("ignore")) {
        error = QStringLiteral("the fourth argument to 'FINDDIR' must be either 'project', 'error', or 'ignore', "
                               "got '")
            + failType + QLatin1Char('\'');
        return FAILED;
    }
    if (form != QLatin1String("relative") && form != QLatin1String("full") && form != QLatin1String("absolute")) {
        error = formError(name, form);
        return FAILED;
    }
    if (!QRegularExpression(pattern).isValid()) {
        error = regexError(name, pattern);
        return FAILED;
    }
    const QString projectPath = m_project->projectDir().absolutePath();
    // Formats a folder for the requested form; `form` is captured by reference and is already
    // lowercase.
    const auto shown = [this, &form](const QString& folder) {
        return form == QLatin1String("relative") ? m_project->projectDir().relativeFilePath(folder) : folder;
    };
    QVector<QFileInfo> found;
    if (!search(kind, pattern, found)) {
        if (failType == QLatin1String("error")) {
            error = QStringLiteral("did not found a file that matched the expressions '") + pattern + QLatin1Char('\'');
            return FAILED;
        }
        if (failType == QLatin1String("ignore"))
            return NOT_FOUND;
        result = shown(projectPath);
        return SUCCESS;
    }
    if (found.size() > 1) {
        error = severalFound(pattern, found);
        return FAILED;
    }
    result = shown(found.first().absolutePath());
    return SUCCESS;
}

// The arguments are 1 regex, 2 input file name, 3 output file name, 4 option placed before the
// input, 5 option placed before the output, and 6 search kind. Names are resolved in the folder of
// the single match, or in the project folder when nothing matches. For example, a match in /p/cfg
// with 'in.cfg', 'out.h', '-i' and '-o' gives '-i /p/cfg/in.cfg -o /p/cfg/out.h', or '-o
// /p/cfg/out.h' when in.cfg does not exist.
MacroEvaluator::EvalStatus MacroEvaluator::configuratorArguments(const QStringList& parts, QString& result,
                                                                 QString& error)
{
    const QString& pattern = parts.at(1);
    const QString& kind = parts.at(6);
    if (!kSearchKinds.contains(kind)) {
        error = QStringLiteral("the sixth argument to 'CFGARGS' must be either 'all', 'bsp', 'project', or "
                               "'bsp_project', got '")
            + kind + QLatin1Char('\'');
        return FAILED;
    }
    if (!QRegularExpression(pattern).isValid()) {
        error = regexError(QStringLiteral("CFGARGS"), pattern);
        return FAILED;
    }
    QVector<QFileInfo> found;
    // The return value is not needed here, because no match falls back to the project folder.
    search(kind, pattern, found);
    if (found.size() > 1)
        return FAILED;
    const QDir base = found.isEmpty() ? m_project->projectDir() : found.first().absoluteDir();
    const QString file = base.absoluteFilePath(parts.at(2));
    const QString output = base.absoluteFilePath(parts.at(3));
    if (QFileInfo::exists(file))
        result = parts.at(4) + QLatin1Char(' ') + file + QLatin1Char(' ') + parts.at(5) + QLatin1Char(' ') + output;
    else
        result = parts.at(5) + QLatin1Char(' ') + output;
    return SUCCESS;
}

// deviceSupportDirs fills `folders` and returns a code. Code 2 gives NOT_FOUND, and code 1 gives
// the devicesupport.xml file of the single folder. Any other value gives two props.json paths
// joined by a comma, the folder's first and then the device database's. More than one folder is
// FAILED in both of the latter cases.
MacroEvaluator::EvalStatus MacroEvaluator::deviceSupportLibrary(QString& result, QString& error)
{
    QVector<QDir> folders;
    const int32_t kind = m_project->deviceSupportDirs(folders);
    if (kind == 2) {
        error = QStringLiteral("did not find any type of device and configurator support library");
        return NOT_FOUND;
    }
    if (kind == 1) {
        if (folders.size() > 1) {
            error = QStringLiteral("found multiple assets that were included in the project with the "
                                   "'devicesupport.xml' file");
            return FAILED;
        }
        result = folders.first().absoluteFilePath(QStringLiteral("devicesupport.xml"));
        return SUCCESS;
    }
    if (folders.size() > 1) {
        error = QStringLiteral("found multiple assets that were configurator support libraries");
        return FAILED;
    }
    // The database path must be set and must exist before the pair is built.
    const QString database = m_project->deviceDbDir();
    if (database.isEmpty() || !QDir(database).exists()) {
        error = QStringLiteral("device database was not found as an asset referenced by the project");
        return NOT_FOUND;
    }
    // For example, folder /a and database /db give '/a/props.json,/db/props.json'.
    result = folders.first().absoluteFilePath(QStringLiteral("props.json")) + QLatin1Char(',')
        + QDir(database).absoluteFilePath(QStringLiteral("props.json"));
    return SUCCESS;
}

// 'absolute' gives the tool folder, and 'relative' gives it relative to the environment's tools
// folder. 'nbk3x_nbk2x' picks relative when the project's data version is 1 and absolute
// otherwise. This form reads the project's version, whereas toolPath reads the application's
// version cached by the constructor.
MacroEvaluator::EvalStatus MacroEvaluator::toolDir(const std::shared_ptr<const Tool>& tool, const QStringList& parts,
                                                   QString& result, QString& error)
{
    if (!tool) {
        error = QStringLiteral("'TOOLDIR' must be used in the context of a tool");
        return FAILED;
    }
    // The tool check comes first, so with no tool the argument count is never checked.
    if (!checkArguments(QStringLiteral("$$TOOLDIR$$"), parts, 1, QString(), error))
        return FAILED;
    const QString& form = parts.at(1);
    const QString absolute = tool->directory().absolutePath();
    const QString relative = QDir(m_env ? m_env->toolsDirPath() : QString()).relativeFilePath(absolute);
    if (form == QLatin1String("absolute")) {
        result = absolute;
    } else if (form == QLatin1String("relative")) {
        result = relative;
    } else if (form == QLatin1String("nbk3x_nbk2x")) {
        if (!m_project) {
            error = QStringLiteral("'TOOLDIR' with the 'nbk3x_nbk2x' argument must be used in the context of a "
                                   "project");
            return FAILED;
        }
        result = m_project->dataVersion() == 1 ? relative : absolute;
    } else {
        error = QStringLiteral("invalid argument '") + form
            + QStringLiteral("' for '$$TOOLDIR$$'. Must be 'relative', 'absolute', or 'nbk3x_nbk2x'");
        return FAILED;
    }
    return SUCCESS;
}

MacroEvaluator::EvalStatus MacroEvaluator::toolPath(const std::shared_ptr<const Tool>& tool, const QStringList& parts,
                                                    QString& result, QString& error)
{
    if (!checkArguments(QStringLiteral("TOOLPATH"), parts, 2, QString(), error))
        return FAILED;
    if (!tool) {
        error = QStringLiteral("'TOOLPATH' must be used in the context of a tool");
        return FAILED;
    }
    const QString& file = parts.at(1);
    const QString& form = parts.at(2);
    // The form is checked before the file is looked up, so a bad form fails even when the file is
    // missing.
    if (form != QLatin1String("absolute") && form != QLatin1String("relative")
        && form != QLatin1String("nbk3x_nbk2x")) {
        error = QStringLiteral("invalid second argument to $$TOOLPATH$$ macro '") + form
            + QStringLiteral("', expected 'absolute' or 'nbk3x_nbk2x' or 'relative'");
        return FAILED;
    }
    QString path = tool->directory().absoluteFilePath(file);
    if (!QFileInfo::exists(path))
        path += QStringLiteral(".exe");
    if (!QFileInfo::exists(path)) {
        error = QStringLiteral("file '") + file + QStringLiteral("' does not exists relative to the tool directory '")
            + tool->directory().absolutePath() + QLatin1Char('\'');
        return FAILED;
    }
    path = QFileInfo(path).absoluteFilePath();
    const bool relative = form == QLatin1String("relative")
        || (form == QLatin1String("nbk3x_nbk2x") && m_appDataVersion == 1);
    result = relative ? QDir(m_env ? m_env->toolsDirPath() : QString()).relativeFilePath(path) : path;
    return SUCCESS;
}

// Writes the project's data set, or a default AppProjectDataSet when the project has none, to a
// new file in the system temp folder. Returns the file's name prefixed with '@'. Qt replaces the
// XXXXXX with characters that make the name unique. m_project must be set, as the APPINFO handler
// ensures.
MacroEvaluator::EvalStatus MacroEvaluator::appInfoFile(QString& result, QString& error)
{
    // Left behind on purpose: the program it is handed to reads it after we
    // are gone.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/NBKQUERYAPI_XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open()) {
        error = QStringLiteral("cannot open temporary file '") + file.fileName() + QStringLiteral("' for writing");
        return FAILED;
    }
    const std::shared_ptr<const AppProjectDataSet> set = m_project->dataSet();
    const bool written = set ? set->write(file.fileName(), file) : AppProjectDataSet().write(file.fileName(), file);
    if (!written) {
        error = QStringLiteral("cannot open temporary file '") + file.fileName() + QStringLiteral("' for writing");
        return FAILED;
    }
    result = QLatin1Char('@') + file.fileName();
    return SUCCESS;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
