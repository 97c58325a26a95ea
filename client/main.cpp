// 岚峰教学云平台客户端 (LFeduApp): the platform's pages in the client's windows.
#ifdef _WIN32
#include <windows.h>

#include "client_program.h"

// Windows builds hand the whole command line, program name included, to the Win32 client program.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return lf::client::win32::RunClientProgram(::GetCommandLineW());
}
#elif defined(LF_CLIENT_GTK)
#include "gtk_program.h"

// GTK builds pass the arguments on unchanged.
int main(int argc, char** argv) { return lf::client::gtk::RunClientProgram(argc, argv); }
#else
#include <cstdio>

// Any other build only prints a notice and exits with 1.
int main() {
  std::puts("LFeduApp: built without GTK and WebKitGTK; this build only checks that it compiles.");
  return 1;
}
#endif
