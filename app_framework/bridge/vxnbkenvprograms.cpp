// Running a tool program for a configurator, with its output relayed.

#include "app_framework/bridge/vxnbkenv.h"
#include "environment/packs_and_tools/itooldb.h"
#include "environment/packs_and_tools/program.h"
#include "environment/programs/programrunner.h"
#include "environment/programs/runner.h"

namespace nimbar {
namespace config_toolkit {

using tessaro::nbk::nbkqueryapi::IToolDb;
using tessaro::nbk::nbkqueryapi::Program;
using tessaro::nbk::nbkqueryapi::ProgramRunner;
using tessaro::nbk::nbkqueryapi::Runner;

VxError VxNbkEnv::runProgram(const QString& programId, const QStringList& arguments)
{
    VxNbkEnv* bridge = instance();
    const std::shared_ptr<const IToolDb> toolDb = toolDatabase();
    // Nothing ran: not a success.
    if (!bridge || !toolDb)
        return VxError(tr("Tool not found: %1."), programId);
    const std::shared_ptr<const Program> program = toolDb->programByShortName(programId);
    if (!program)
        return VxError(tr("Tool 'EXE' not found for: %1."), programId);
    const std::shared_ptr<ProgramRunner> runner = program->createRunner(arguments);
    if (!runner)
        return VxError(tr("Program runner cannot be initialized"));
    runner->runner()->setOutputMode(true, false);
    connect(runner.get(), &ProgramRunner::finished, bridge, &VxNbkEnv::emitRunnerFinished, Qt::UniqueConnection);
    connect(runner.get(), &ProgramRunner::standardOutReady, bridge, &VxNbkEnv::emitProgramStreamStdout,
            Qt::UniqueConnection);
    connect(runner.get(), &ProgramRunner::standardErrorReady, bridge, &VxNbkEnv::emitProgramStreamStderr,
            Qt::UniqueConnection);
    runner->run(true);
    // Its exit status comes with runnerFinished; a program that never
    // started did not run.
    if (!runner->runner()->started())
        return VxError(runner->errorMessage());
    return VxError::success();
}

} // namespace config_toolkit
} // namespace nimbar
