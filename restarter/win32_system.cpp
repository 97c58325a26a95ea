/*
 * Implements the restart helper's system interface on Windows. File operations turn a Win32
 * failure into Busy when the error says another holder has the file, and into Failed otherwise.
 * WriteReplacing writes a side file, flushes it, then moves it over the target, so the target
 * holds either its old bytes or all of the new ones. WaitForProcessEnd and StartProgram wait for
 * the old application to end and then launch it. AppendLog adds lines to the engine's update log,
 * and the two free functions read RESTART.INI through LogFilePath.
 */
#include "win32_system.h"

#include <windows.h>
#include <shellapi.h>

#include "common/ini.h"
#include "common/text.h"
#include "common/win32.h"
#include "engine/platform.h"
#include "engine/status.h"
#include "restarter_texts.h"

namespace lf::restarter {
namespace {

// Held by another process, or a program file still mapped: the holder may let go soon.
FileResult Classify(DWORD error) {
  switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
    case ERROR_USER_MAPPED_FILE:
      return FileResult::Busy;
    default:
      return FileResult::Failed;
  }
}

// GetLastError is read only on failure, so Result must wrap the Win32 call directly, before
// anything else can overwrite the error.
FileResult Result(BOOL ok) { return ok ? FileResult::Ok : Classify(::GetLastError()); }

}  // namespace

bool Win32RestartSystem::Exists(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  // A directory at the path counts as absent, as does a path whose attributes cannot be read.
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

FileResult Win32RestartSystem::Copy(const std::string& from, const std::string& to) {
  return Result(::CopyFileW(Widen(from).c_str(), Widen(to).c_str(), FALSE));
}

FileResult Win32RestartSystem::Move(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail, and
  // ERROR_ALREADY_EXISTS is reported as Failed, not Busy.
  return Result(::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_WRITE_THROUGH));
}

FileResult Win32RestartSystem::Delete(const std::string& path) {
  const std::wstring wide = Widen(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  // A file that is already gone counts as deleted, so repeating Delete does no harm.
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileResult::Ok;
  // An installed file may carry the read-only attribute; it is replaced all the same.
  if (attributes & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (::DeleteFileW(wide.c_str())) return FileResult::Ok;
  const DWORD error = ::GetLastError();
  // The file may also vanish between the attribute check and the delete; that too counts as
  // deleted.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileResult::Ok : Classify(error);
}

std::optional<std::string> Win32RestartSystem::Read(const std::string& path) { return platform::ReadWholeFile(path); }

bool Win32RestartSystem::WriteReplacing(const std::string& path, const std::string& bytes) {
  // The side file sits beside the target, for example "a.ini" becomes "a.ini.tmp", so the final
  // move stays on one volume.
  const std::wstring temp = Widen(path + ".tmp");
  {
    win::FileHandle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                       nullptr));
    if (!file) return false;
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !::FlushFileBuffers(file.get())) {
      // The handle was opened with no sharing, so it is closed first; otherwise the side file
      // could not be deleted.
      file.Reset();
      ::DeleteFileW(temp.c_str());
      return false;
    }
  }
  // The handle closed at the end of the block above, so the side file can now be moved in place of
  // the target.
  if (::MoveFileExW(temp.c_str(), Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  ::DeleteFileW(temp.c_str());
  return false;
}

void Win32RestartSystem::Pause(int milliseconds) { ::Sleep(static_cast<DWORD>(milliseconds)); }

bool Win32RestartSystem::WaitForProcessEnd(std::uint32_t processId, int timeoutMs) {
  win::UniqueHandle process(::OpenProcess(SYNCHRONIZE, FALSE, processId));
  // No such process: it has ended already.
  if (!process) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  return ::WaitForSingleObject(process.get(), static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
}

bool Win32RestartSystem::StartProgram(const std::string& program, const std::string& parameters,
                                      const std::string& folder) {
  const std::wstring file = Widen(program);
  const std::wstring params = Widen(parameters);
  const std::wstring dir = Widen(folder);
  const auto result = reinterpret_cast<INT_PTR>(::ShellExecuteW(
      nullptr, L"open", file.c_str(), params.empty() ? nullptr : params.c_str(), dir.c_str(), SW_SHOWNORMAL));
  // ShellExecuteW returns a value above 32 on success and an error code of 32 or less on failure.
  return result > 32;
}

void Win32RestartSystem::AppendLog(const std::string& text) {
  // The log is the engine's; a helper that cannot write to it still does its work.
  (void)platform::AppendToFile(logPath_, Utf8ToAnsi(StatusLogLine(0, "restarter: " + text, 0, 0)) + "\r\n");
}

void Win32RestartSystem::ShowMessage(const std::string& text) {
  ::MessageBoxW(nullptr, Widen(text).c_str(), Widen(texts::kCaption).c_str(),
                MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST);
}

std::optional<std::map<std::string, std::string>> ComponentDigests() {
  const auto ini = platform::ReadWholeFile(LogFilePath("RESTART.INI"));
  const IniDocument doc = IniDocument::Parse(ini.value_or(""));
  // A missing file parses as an empty document and yields nullopt; a SHA256 section with no keys
  // yields an empty map.
  if (!doc.SectionExists("SHA256")) return std::nullopt;
  std::map<std::string, std::string> digests;
  for (const std::string& name : doc.Keys("SHA256")) digests[name] = doc.ReadString("SHA256", name, "");
  return digests;
}

std::string UpdateLogPath() {
  const auto ini = platform::ReadWholeFile(LogFilePath("RESTART.INI"));
  const std::string name = IniDocument::Parse(ini.value_or("")).ReadString("CONFIG", "LOGFILENAME", "");
  // An empty or missing LOGFILENAME falls back to UPDATE.LOG in the same folder.
  return LogFilePath(name.empty() ? "UPDATE.LOG" : name);
}

}  // namespace lf::restarter
