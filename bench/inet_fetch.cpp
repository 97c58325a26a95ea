// The smallest WinInet download: a baseline for updatectl.exe under Wine.
//   inet_fetch.exe URL OUTFILE [READSIZE]   (64 KiB reads unless READSIZE is given)
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t** argv) {
  // Exit codes: 3 for a wrong argument count or read size, 2 when the session, the request or the
  // output file cannot be opened.
  if (argc != 3 && argc != 4) return 3;
  HINTERNET session = InternetOpenW(L"inet_fetch", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  // RELOAD fetches from the server rather than the cache, and NO_CACHE_WRITE keeps the download
  // out of it, so each run measures a full download.
  HINTERNET request = session ? InternetOpenUrlW(session, argv[1], nullptr, 0,
                                                 INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0)
                              : nullptr;
  if (!request) return 2;
  HANDLE out = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 2;
  // A READSIZE that _wtoi reads as 0 (including non-numeric text) gives an empty buffer, which the
  // next line rejects.
  std::vector<char> buf(argc == 4 ? static_cast<std::size_t>(_wtoi(argv[3])) : 65536);
  if (buf.empty()) return 3;
  DWORD got = 0;
  // A successful read returning zero bytes marks the end of the data.
  while (InternetReadFile(request, buf.data(), static_cast<DWORD>(buf.size()), &got) && got > 0) {
    DWORD wrote = 0;
    WriteFile(out, buf.data(), got, &wrote, nullptr);
  }
  CloseHandle(out);
  InternetCloseHandle(request);
  InternetCloseHandle(session);
  return 0;
}
