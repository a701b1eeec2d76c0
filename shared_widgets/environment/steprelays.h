#pragma once

#include "shared_widgets/environment/sharedenvptr.h"

#include <QObject>
#include <QString>

namespace tessaro {
namespace nbk {
namespace shared_toolkit {

// The progress relays the three wrappers share: the source's startStep,
// finishStep and verboseOutput with a level go out without it when the level
// is at most `loggingLevel`; git command lines go out only from logging level
// 3 up. `relayed` is asked before each relay (the creator and change wrappers
// stay silent once their environment is gone).

template <typename Source, typename Target, typename Gate>
void relaySteps(Source* source, Target* target, LoggingLevels loggingLevel, Gate relayed)
{
    QObject::connect(source, &Source::startStep, target, [=](int level, const QString& step) {
        if (level <= loggingLevel && relayed())
            emit target->startStep(step);
    });
    QObject::connect(source, &Source::finishStep, target, [=](int level, const QString& step, bool success) {
        if (level <= loggingLevel && relayed())
            emit target->finishStep(step, success);
    });
    QObject::connect(source, &Source::verboseOutput, target, [=](int level, const QString& step) {
        if (level <= loggingLevel && relayed())
            emit target->verboseOutput(step);
    });
}

template <typename Source, typename Target, typename Gate>
void relayGitCommands(Source* source, Target* target, LoggingLevels loggingLevel, Gate relayed)
{
    if (loggingLevel < 3)
        return;
    QObject::connect(source, &Source::startingGitCommand, target, [=](const QString& text) {
        if (relayed())
            emit target->startingGitCommand(text);
    });
    QObject::connect(source, &Source::finishedGitCommand, target, [=](const QString& text, bool success) {
        if (relayed())
            emit target->finishedGitCommand(text, success);
    });
}

} // namespace shared_toolkit
} // namespace nbk
} // namespace tessaro
