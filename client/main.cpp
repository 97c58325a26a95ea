// 岚峰教学云平台客户端 (LFeduApp): the platform's pages in the client's windows.
#ifdef _WIN32
#include <windows.h>

#include "client_program.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return lf::client::win32::RunClientProgram(::GetCommandLineW());
}
#else
#include <cstdio>

int main() {
  std::puts("LFeduApp: a Windows program; this native build only checks that it compiles.");
  return 0;
}
#endif
