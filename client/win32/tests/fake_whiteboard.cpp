// A stand-in for the whiteboard program, for the client's tests: with "--window FILE"
// it opens a window of class "LFTMainFrame" and, on message 3027, appends the registry
// value HKCU\SOFTWARE\lfmsg\msgbody to FILE; started any other way it writes its
// arguments to "started.txt" beside itself and ends.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The record file named after --window; WindowProc appends to it on each message.
std::wstring g_record;

// The first call measures the result and the second fills it. Lengths are passed explicitly, so no
// terminating null is copied, and empty text gives an empty string.
std::string Utf8(const std::wstring& text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring MessageBody() {
  wchar_t value[4096] = {};
  // RegGetValueW takes the buffer size in bytes, not in characters.
  DWORD size = sizeof value;
  if (::RegGetValueW(HKEY_CURRENT_USER, L"SOFTWARE\\lfmsg", L"msgbody", RRF_RT_REG_SZ, nullptr, value, &size) !=
      ERROR_SUCCESS)
    return L"(none)";
  return value;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 2003) {
    // The file is opened and closed for each message, so each line is on disk when the handler
    // returns.
    std::ofstream(std::filesystem::path(g_record), std::ios::binary | std::ios::app) << "msg:" << Utf8(MessageBody()) << "\n";
    return 1;
  }
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  // Exactly two arguments after the program name.
  if (count == 3 && std::wstring(args[1]) == L"--window") {
    g_record = args[2];
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"LFTMainFrame";
    ::RegisterClassW(&wc);
    ::CreateWindowW(wc.lpszClassName, L"白板", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, instance, nullptr);
    // Written once the window exists, so whoever reads the file can look for the window.
    std::ofstream(std::filesystem::path(g_record), std::ios::binary | std::ios::app) << "ready\n";
    MSG msg;
    while (::GetMessageW(&msg, nullptr, 0, 0) > 0) ::DispatchMessageW(&msg);
    return 0;
  }
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring out = self;
  // Keeps the executable's directory with its trailing backslash; with no backslash, npos + 1 is 0
  // and the bare file name is used.
  out = out.substr(0, out.find_last_of(L'\\') + 1) + L"started.txt";
  std::ofstream file(std::filesystem::path(out), std::ios::binary);
  // The count leaves out the program name.
  file << "count:" << (count - 1) << "\n";
  for (int i = 1; i < count; ++i) file << "arg:" << Utf8(args[i]) << "\n";
  ::LocalFree(args);
  return 0;
}
