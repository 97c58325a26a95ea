// Test helper: holds the named mutex given as its argument until told to let go.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring name = argv[1];
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, (name + L"-ready").c_str());
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, (name + L"-release").c_str());
  if (!mutex || !ready || !release) return 3;
  SetEvent(ready);
  const DWORD waited = WaitForSingleObject(release, 30000);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return waited == WAIT_OBJECT_0 ? 0 : 4;
}
