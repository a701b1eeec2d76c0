#pragma once

#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

class AppInfo;
class INimbarraEnv;
class ProjectInfo;
class Tool;

// Expands the pseudo variables of tool texts: "$$NAME:arg:…$$" sequences
// naming a project's folder, device, files found in it, the tool's own
// folder and the like. "\$" outside a sequence is one "$". Made for one use
// with the environment and, when there is one, the project in whose context
// the text is evaluated.
//
//     MacroEvaluator evaluator(env, project.get());
//     QString result, errors;
//     if (evaluator.evaluate(tool, QStringLiteral("-p $$PROJECT_DIR$$"), result, errors) != MacroEvaluator::SUCCESS)
//         …  // errors holds one line per failure
class MacroEvaluator
{
public:
    enum EvalStatus : int32_t { SUCCESS = 0, NOT_FOUND = 1, FAILED = 2 };
    using Handler = std::function<EvalStatus(const std::shared_ptr<const Tool>& tool, const QStringList& parts,
                                             QString& result, QString& error)>;

    // `env` must not be null; `project` may be. Neither is owned.
    MacroEvaluator(INimbarraEnv* env, ProjectInfo* project);
    virtual ~MacroEvaluator();

    // Appends the expansion of `text` to `result` and one line per failure
    // to `errors`. The first failing sequence ends the evaluation; what was
    // expanded before it stays in `result`.
    EvalStatus evaluate(std::shared_ptr<const Tool> tool, const QString& text, QString& result, QString& errors);

    // Values that replace the handler of a registered name, unchecked.
    QMap<QString, QString>& overrides() { return m_overrides; }
    void setOverrides(const QMap<QString, QString>& overrides) { m_overrides = overrides; }

    // From `position` at a sequence's first "$": its content, and `position`
    // after its closing "$$". False with `error` for an unclosed or empty one.
    bool scanSequence(const QString& text, int& position, QString& name, QString& error) const;
    EvalStatus evaluatePseudoVariable(const std::shared_ptr<const Tool>& tool, const QString& sequence,
                                      QString& result, QString& error);

private:
    void registerHandlers();
    void add(const QStringList& names, const Handler& handler);
    std::shared_ptr<AppInfo> appInfo() const;
    bool hasApplication() const;
    // The argument count and the context checks every handler starts with.
    bool checkArguments(const QString& name, const QStringList& parts, int expected, const QString& detail,
                        QString& error) const;
    bool checkProject(const QString& name, QString& error) const;
    // The application, or null with the context message for `name`.
    std::shared_ptr<AppInfo> application(const QString& name, QString& error) const;
    static QString severalFound(const QString& pattern, const QVector<QFileInfo>& found);

    EvalStatus findFile(const QStringList& parts, QString& result, QString& error);
    EvalStatus findDir(const QStringList& parts, QString& result, QString& error);
    EvalStatus configuratorArguments(const QStringList& parts, QString& result, QString& error);
    EvalStatus deviceSupportLibrary(QString& result, QString& error);
    EvalStatus toolDir(const std::shared_ptr<const Tool>& tool, const QStringList& parts, QString& result,
                       QString& error);
    EvalStatus toolPath(const std::shared_ptr<const Tool>& tool, const QStringList& parts, QString& result,
                        QString& error);
    EvalStatus appInfoFile(QString& result, QString& error);
    // The files of the project that a kind of search finds.
    bool search(const QString& kind, const QString& pattern, QVector<QFileInfo>& found) const;

    INimbarraEnv* m_env;
    int32_t m_appDataVersion = 0;
    ProjectInfo* m_project;
    QMap<QString, Handler> m_handlers;
    QMap<QString, QString> m_overrides;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
