// Times a program's start: from CreateProcess until a visible window of the given class
// belongs to it; prints the milliseconds and ends the program.
//   startup_timer.exe PROGRAM WINDOW-CLASS
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: startup_timer PROGRAM WINDOW-CLASS\n");
    return 2;
  }
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  LARGE_INTEGER frequency, begin, now;
  ::QueryPerformanceFrequency(&frequency);
  ::QueryPerformanceCounter(&begin);
  if (!::CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1;
  double ms = -1;
  for (int i = 0; i < 6000 && ms < 0; ++i) {
    for (HWND w = ::FindWindowExW(nullptr, nullptr, argv[2], nullptr); w;
         w = ::FindWindowExW(nullptr, w, argv[2], nullptr)) {
      DWORD owner = 0;
      ::GetWindowThreadProcessId(w, &owner);
      if (owner == pi.dwProcessId && ::IsWindowVisible(w)) {
        ::QueryPerformanceCounter(&now);
        ms = 1000.0 * static_cast<double>(now.QuadPart - begin.QuadPart) / static_cast<double>(frequency.QuadPart);
        break;
      }
    }
    if (ms < 0) ::Sleep(2);
  }
  ::TerminateProcess(pi.hProcess, 0);
  ::WaitForSingleObject(pi.hProcess, 10000);
  ::CloseHandle(pi.hProcess);
  ::CloseHandle(pi.hThread);
  std::printf("%.1f\n", ms);
  return ms < 0 ? 1 : 0;
}
