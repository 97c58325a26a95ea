// A stand-in for the client in the restart tests. Each start appends one line to
// started.log beside the program:
//   version=<N> folder=<current folder> args=<arg>|<arg>...
// With "--hold FILE SECONDS" it then keeps FILE open, shared with nobody, for that long
// (and writes FILE.held once it has it), as a virus scanner or a second program might.
#include <windows.h>
#include <shellapi.h>

#include <string>

#ifndef TESTAPP_VERSION
#error "TESTAPP_VERSION must be defined"
#endif

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

void Append(const std::wstring& path, const std::string& line) {
  const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring folder = self;
  folder.resize(folder.find_last_of(L'\\') + 1);
  wchar_t current[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, current);

  std::string line = "version=" TESTAPP_VERSION " folder=" + Utf8(current) + " args=";
  for (int i = 1; i < argc; ++i) line += (i > 1 ? "|" : "") + Utf8(argv[i]);
  Append(folder + L"started.log", line + "\n");

  if (argc == 4 && std::wstring(argv[1]) == L"--hold") {
    const HANDLE held = CreateFileW(argv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 2;
    Append(std::wstring(argv[2]) + L".held", "held\n");
    Sleep(static_cast<DWORD>(_wtoi(argv[3])) * 1000);
    CloseHandle(held);
  }
  return 0;
}
