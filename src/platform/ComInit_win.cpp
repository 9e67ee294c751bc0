#include "platform/ComInit_win.h"

#include <qt_windows.h>

#include <objbase.h>

void ensureComInitialised()
{
    thread_local bool initialised = false;
    if (initialised)
        return;
    // S_OK, S_FALSE (already ours) and RPC_E_CHANGED_MODE (already initialised in
    // another mode) all leave COM usable on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    initialised = true;
}
