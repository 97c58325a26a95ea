// Placeholders until transfers, the version check and the whole update are written.
#include "engine/update_engine.h"

namespace lf {

// Hands the address back unchanged, so a caller that wants a local file name gets the whole URL.
std::string TUpdateEngine::URLtoFile(const std::string& url) { return url; }
std::string TUpdateEngine::URLToDomain(const std::string& url) { return url; }
// Ignores both credentials and returns the address as given.
std::string TUpdateEngine::MakeProxyUrl(const std::string& url, const std::string&, const std::string&) { return url; }
// Reports failure for every fetch and touches neither the handle nor the target.
bool TUpdateEngine::URLGetFile(platform::InternetHandle*, const std::string&, const std::string&, bool) { return false; }
// Always reports a connection, while ConnectionType reports -1.
bool TUpdateEngine::Connected() { return true; }
int TUpdateEngine::ConnectionType() { return -1; }
void TUpdateEngine::HangUp() {}
bool TUpdateEngine::NewVersionAvailable(bool) { return false; }
std::unique_ptr<TStringList> TUpdateEngine::NewWhatsNew(bool) { return nullptr; }
// The update date reads as zero and UpdateDatePut discards its value, so nothing carries over
// between calls.
TDateTime TUpdateEngine::UpdateDateGet() { return 0; }
void TUpdateEngine::UpdateDatePut(TDateTime) {}
// URLGet yields an empty string and URLPut keeps nothing.
std::string TUpdateEngine::URLGet() { return {}; }
void TUpdateEngine::URLPut(const std::string&) {}
void TUpdateEngine::DoUpdate(bool) {}
void TUpdateEngine::DoThreadUpdate(bool) {}
void TUpdateEngine::DoSuccess() {}
void TUpdateEngine::DoRestart() {}
void TUpdateEngine::ExtractRestartHelper() {}
void TUpdateEngine::ReportFileProgress(const std::string&, int, int) {}
void TUpdateEngine::QueryCancel(bool&) {}
// Both connection calls return 0 without opening or closing anything.
int TUpdateEngine::StartConnection() { return 0; }
int TUpdateEngine::StopConnection() { return 0; }
int TUpdateEngine::FTPConnect() { return -1; }
std::string TUpdateEngine::GetControlFileURL() { return {}; }
int TUpdateEngine::GetControlFile() { return 4; }
int TUpdateEngine::DoVersionCheck() { return 7; }
// Local copies, downloads, deletes and renames here either report failure or return nothing.
bool TUpdateEngine::CopyLocalFile(const std::string&, const std::string&) { return false; }
std::unique_ptr<TStringList> TUpdateEngine::DownloadToStrings(const std::string&) { return nullptr; }
std::unique_ptr<TMemoryStream> TUpdateEngine::DownloadToStream(const std::string&) { return nullptr; }
void TUpdateEngine::ExpandLZFile(const std::string&) {}
void TUpdateEngine::SpawnRestartHelper(const std::string&, const std::string&) {}
std::string TUpdateEngine::RestartHelperParameters() { return {}; }
bool TUpdateEngine::DeleteOldTarget(const std::string&) { return false; }
bool TUpdateEngine::RenameIntoPlace(const std::string&, const std::string&) { return false; }

}  // namespace lf
