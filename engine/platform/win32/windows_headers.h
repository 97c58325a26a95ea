// The Windows headers for the win32 backend, without the macros that would rename the
// seam's own functions. windows.h maps DeleteFile, MoveFile and others to their "W"
// forms; left in place, they would turn the definitions here into lf::platform::DeleteFileW
// while the portable engine calls lf::platform::DeleteFile. Inside this backend the
// system's functions are always called by their explicit "W" or "A" names.
#pragma once

#include <windows.h>
#include <wininet.h>

#undef CreateDirectory
#undef DeleteFile
#undef MoveFile
#undef RemoveDirectory
#undef SetCurrentDirectory
