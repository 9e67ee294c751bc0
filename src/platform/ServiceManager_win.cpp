#include "platform/ServiceManager.h"

// Windows services are not how Lantora runs: the watcher (lantora --watch) keeps it.
bool notifyServiceManager(const QByteArray & /*state*/)
{
    return false;
}

std::optional<std::chrono::milliseconds> serviceWatchdogInterval()
{
    return std::nullopt;
}
