#include "platform/LayerBackdrop.h"

// Windows keeps a window below the others when asked: no layer needed.
class LayerBackdrop::Private
{
};

LayerBackdrop::LayerBackdrop() = default;

LayerBackdrop::~LayerBackdrop() = default;

bool LayerBackdrop::show(Painter, QString *refusal)
{
    refusal->clear();
    return false;
}

void LayerBackdrop::hide() {}

bool LayerBackdrop::isShown() const
{
    return false;
}
