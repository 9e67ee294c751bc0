/*
 * Gives the lowercase word for a run state, and an empty string for any other value.
 */
#include "run/RunStatus.h"

QString runStateName(RunState state)
{
    switch (state) {
    case RunState::Idle:
        return QStringLiteral("idle");
    case RunState::Running:
        return QStringLiteral("running");
    case RunState::Stopping:
        return QStringLiteral("stopping");
    }
    return {};
}
