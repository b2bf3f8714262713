// The system's window headers for the Win32 backend, without the MessageBox macro.
#pragma once

// The system's window calls, for the files of this backend. The system's
// headers name MessageBox as a macro for its wide form, which would rename
// the dialog layer's operation of that name: the macro goes, and the call
// is made as MessageBoxW.
#include <windows.h>

#undef MessageBox
