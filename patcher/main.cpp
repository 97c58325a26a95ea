// 升级补丁工具 (patcher). The program is built up in later steps; for now it starts and ends cleanly.
#ifdef _WIN32
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
#else
#include <cstdio>

int main() {
  std::puts("patcher: a Windows program; this native build only checks that it compiles.");
  return 0;
}
#endif
