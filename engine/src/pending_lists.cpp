// Placeholders until the file list, texts, fetching and actions are written.
#include "engine/update_engine.h"

namespace lf {

// Both viewers return 0 and never read the stream they are given.
int TUpdateEngine::ShowWhatsNew(TMemoryStream&) { return 0; }
int TUpdateEngine::ShowEULA(TMemoryStream&) { return 0; }
void TUpdateEngine::ExtractPatchHelper() {}
// Every file counts as newer, whatever names and numbers are passed in.
bool TUpdateEngine::IsFileNewer(std::string&, std::string&, int, int) { return true; }
int TUpdateEngine::HandleActions() { return 0; }
// Each of these getters returns null, so a caller gets no list and no stream.
std::unique_ptr<TStringList> TUpdateEngine::GetWhatsNew() { return nullptr; }
std::unique_ptr<TMemoryStream> TUpdateEngine::GetWhatsNewStream() { return nullptr; }
std::unique_ptr<TStringList> TUpdateEngine::GetEULA() { return nullptr; }
std::unique_ptr<TMemoryStream> TUpdateEngine::GetEULAStream() { return nullptr; }
int TUpdateEngine::GetFileDetails() { return 0; }
// Returns -1, while the other counting calls in this group return 0.
int TUpdateEngine::ProcessFileDetails() { return -1; }
int TUpdateEngine::GetFileUpdates() { return 0; }
int TUpdateEngine::UpdateActions() { return 0; }
// Shows no dialog, whatever text it is given.
void TUpdateEngine::ShowHTMLDialog(const std::string&) {}
void TUpdateEngine::DoPostUpdateInfo() {}
// Runs nothing and reports failure.
bool TUpdateEngine::ExecAndWait(const std::string&, bool, bool, const std::string&, const std::string&) {
  return false;
}

}  // namespace lf
