// Opening the wizard window: its settings, texts, the engine's handlers lent to it.
#include "updater/update_wizard.h"

#include <stdexcept>

#include "engine/platform.h"

namespace lf::updater {

namespace {

// The folder of a path, without its trailing separator.
std::string FolderOf(const std::string& path) {
  // Both separators count, so "C:\app\run.exe" gives "C:\app" and a bare "run.exe" gives an empty
  // string, which Execute takes as no folder and so leaves the current directory alone.
  const std::size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

// Restores the current window pointer when Execute leaves, however it leaves.
class WindowLink {
 public:
  // Points the wizard's window_ at the open window for as long as this object lives, and sets it
  // to nullptr (not to any earlier value) when it goes, so CloseWizard finds a window only while
  // Execute is running.
  WindowLink(TUpdateWizardForm*& link, TUpdateWizardForm& window) : link_(link) { link_ = &window; }
  ~WindowLink() { link_ = nullptr; }
  WindowLink(const WindowLink&) = delete;
  WindowLink& operator=(const WindowLink&) = delete;

 private:
  TUpdateWizardForm*& link_;
};

}  // namespace

// Both checks throw before anything is changed, so a wizard without an engine or a view factory
// opens no window. With InitPath the current directory becomes the program's folder, and a failure
// to change it is ignored.
void TUpdateWizard::Execute(bool InitPath) {
  if (!UpdateEngine) throw std::runtime_error("No update engine assigned");
  if (!CreateView) throw std::logic_error("No wizard window");
  if (InitPath) {
    const std::string folder = FolderOf(platform::ProgramPath());
    if (!folder.empty()) (void)platform::SetCurrentDirectory(folder);
  }

  TUpdateWizardForm window;
  window.BorderStyle = BorderStyle;
  if (!BillBoard.empty()) window.BillboardPicture = BillBoard;
  window.SetBounds(WizardControl::Billboard, {BillBoardLeft, BillBoardTop, BillBoardWidth, BillBoardHeight});
  window.BillboardStretch = BillBoardStretch;
  window.BillboardCenter = BillBoardCenter;
  window.Font = Font;
  InitLanguage(window, Language);
  // Without a border the client area is fitted to Shape1's design bounds plus 2 pixels: 471 by 281
  // gives a client of 473 by 283.
  if (BorderStyle == bsNone) {
    const ControlBounds& shape = window.Control(WizardControl::Shape1).bounds;
    window.ClientHeight = shape.height + 2;
    window.ClientWidth = shape.width + 2;
  }
  window.AutoRun = AutoRun;
  window.AutoStart = AutoStart;

  // The engine's two handlers belong to the window while it is open, and go back to the
  // engine afterwards however the window ends, as long as the engine is still linked.
  class LentHandlers {
   public:
    LentHandlers(TUpdateWizard& wizard, TUpdateEngine& engine)
        : wizard_(wizard), engine_(engine), progress_(engine.OnFileProgress), cancel_(engine.OnProgressCancel) {}
    ~LentHandlers() {
      // Nothing is written back when UpdateEngine was reassigned or cleared while the window was
      // open.
      if (wizard_.UpdateEngine != &engine_) return;
      engine_.OnFileProgress = progress_;
      engine_.OnProgressCancel = cancel_;
    }
    LentHandlers(const LentHandlers&) = delete;
    LentHandlers& operator=(const LentHandlers&) = delete;

   private:
    TUpdateWizard& wizard_;
    TUpdateEngine& engine_;
    TUpdateEngineFileProgress progress_;
    TUpdateEngineProgressCancel cancel_;
  };
  // Built before SetUpdateEngine below, which overwrites both handlers with ones bound to this
  // window. Being declared after window, it is destroyed before it, so the saved handlers go back
  // while the window still exists.
  LentHandlers lent(*this, *UpdateEngine);
  window.SetUpdateEngine(UpdateEngine);
  window.Caption = Caption;
  window.Position = Position;

  // Set before the view is created and shown, so CloseWizard called during ShowModal reaches this
  // window.
  WindowLink link(window_, window);
  std::unique_ptr<WizardView> view = CreateView(window);
  window.AttachView(view.get());
  view->ShowModal();
  // Skipped when ShowModal throws; the link and the lent handlers are still undone by their
  // destructors.
  window.AttachView(nullptr);
}

// A null language falls back to a default-constructed one. NextButton captions three step buttons.
// GetUpdateButton is both ControlButton's first caption and StrGetUpdate, the caption StartStep
// fits to that button later.
void TUpdateWizard::InitLanguage(TUpdateWizardForm& window, const TUpdateWizardLanguage* language) {
  const TUpdateWizardLanguage defaults;
  const TUpdateWizardLanguage& texts = language ? *language : defaults;
  using C = WizardControl;
  window.SetCaption(C::WelcomeLabel, texts.Welcome);
  window.SetCaption(C::StartButton, texts.StartButton);
  window.SetCaption(C::ControlButton, texts.GetUpdateButton);
  window.SetCaption(C::Label1, texts.WhatsNew);
  window.SetCaption(C::NewButton, texts.NextButton);
  window.SetCaption(C::Label2, texts.License);
  window.SetCaption(C::RAccept, texts.AcceptLicense);
  window.SetCaption(C::RNoAccept, texts.NotAcceptLicense);
  window.SetCaption(C::EULAButton, texts.NextButton);
  window.SetCaption(C::Label3, texts.ComponentsAvail);
  window.SetCaption(C::FilesButton, texts.NextButton);
  window.SetCaption(C::Label4, texts.DownloadingFiles);
  window.SetCaption(C::Label5, texts.CurrentProgress);
  window.SetCaption(C::Label6, texts.TotalProgress);
  window.SetCaption(C::CancelButton, texts.CancelButton);
  window.SetCaption(C::Label7, texts.UpdateComplete);
  window.SetCaption(C::Label8, texts.RestartInfo);
  window.SetCaption(C::RestartButton, texts.RestartButton);

  // These strings are not shown directly; the steps build label texts, button captions and
  // messages from them.
  window.StrNewFound = texts.NewVersionFound;
  window.StrNewVersion = texts.NewVersion;
  window.StrCurVersion = texts.CurrentVersion;
  window.StrNoNewVersion = texts.NoNewVersionAvail;
  window.StrUCNewVersion = texts.NewVersionAvail;
  window.StrGetUpdate = texts.GetUpdateButton;
  window.StrExit = texts.ExitButton;
  window.StrNoNewFiles = texts.NoFilesFound;
  window.StrCannotConnect = texts.CannotConnect;
  window.StrNoUpdate = texts.NoUpdateOnServer;
  window.StrNext = texts.NextButton;
  window.StrFailedDownload = texts.FailedDownload;
  window.StrWhatsNewPopup = texts.WhatsNewPopup;
  window.StrLicensePopup = texts.LicensePopup;
}

// Does nothing outside Execute, where window_ is null. The answer of FormCloseQuery is dropped
// because a refused close is kept pending by the form itself.
void TUpdateWizard::CloseWizard() {
  // While a step runs the window closes once that step has returned.
  if (window_) (void)window_->FormCloseQuery();
}

}  // namespace lf::updater
