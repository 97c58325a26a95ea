// The client program on Windows: the single-instance rule, the COM server's switches and
// class object, the client on the Win32 windows and seams, and the message loop.
#pragma once

#include <windows.h>

namespace lf::client::win32 {

// Runs the client; the program's exit code.
int RunClientProgram(const wchar_t* commandLine);

}  // namespace lf::client::win32
