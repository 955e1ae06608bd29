// The Windows DLL's entry point, in place of the C runtime's start-up code.
//
// The module has no static constructors or destructors and no
// thread-local storage, and msvcrt.dll sets itself up, so there is nothing
// to run as the DLL loads.  Thread notifications are turned off, so that
// the host's threads do not call into the module as they start and end.
#include <windows.h>

extern "C" BOOL WINAPI corvalume_entry(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(instance);
    return TRUE;
}
