#include "app/ControlClient.h"

#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {
// How long a start waits for an instance that is starting or closing.
constexpr int PatienceMs = 5000;
// One request's wait for its reply; an instance that is busy answers within it.
constexpr int ReplyTimeoutMs = 1000;
constexpr int RetryIntervalMs = 100;
} // namespace

Delivery deliverRequest(SingleInstance &instance, const ControlRequest &request)
{
    const QDeadlineTimer deadline(PatienceMs);
    const QByteArray line = encodeRequest(request);
    for (;;) {
        if (instance.tryAcquire() != SingleInstance::Lock::HeldElsewhere)
            return {Delivery::Outcome::NoInstance, {}};
        const std::optional<QByteArray> reply =
            instance.sendRequest(line, int(qMin<qint64>(ReplyTimeoutMs, deadline.remainingTime())));
        if (reply && *reply != ControlReply::Closing)
            return {Delivery::Outcome::Answered, *reply};
        if (deadline.hasExpired())
            return {Delivery::Outcome::NoAnswer, {}};
        QThread::msleep(RetryIntervalMs);
    }
}
