#include "platform/WindowPlacer.h"

// Windows hands the show to the launched program itself (the start-up
// information of a direct launch, nShow of a shell launch): nothing to watch.
class WindowPlacer::Private
{
};

WindowPlacer::WindowPlacer(QObject *parent) : QObject(parent) {}

WindowPlacer::~WindowPlacer() = default;

void WindowPlacer::place(qint64, ShowMode, int) {}

int WindowPlacer::activeWatches() const
{
    return 0;
}
