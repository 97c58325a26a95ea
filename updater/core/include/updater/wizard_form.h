// TUpdateWizardForm: the logic of the update wizard's seven-page window. Its handlers
// drive the update engine step by step and decide from each result which page comes
// next; the window (a WizardView) draws the state held here and forwards its events.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/update_engine.h"
#include "updater/wizard_view.h"

namespace lf::updater {

class TUpdateWizardForm {
 public:
  // Creates the window's state as designed and runs FormCreate.
  TUpdateWizardForm();
  ~TUpdateWizardForm();
  TUpdateWizardForm(const TUpdateWizardForm&) = delete;
  TUpdateWizardForm& operator=(const TUpdateWizardForm&) = delete;

  // The window that draws this model (not owned); none while there is no window.
  void AttachView(WizardView* view) { view_ = view; }

  // ---- The window ----------------------------------------------------------------
  std::string Caption = "UpdateWizardForm";
  WizardFont Font;
  TFormBorderStyle BorderStyle = bsDialog;
  TPosition Position = poScreenCenter;
  int ClientWidth = 474;
  int ClientHeight = 284;
  // The billboard's picture (the bytes of a bitmap file); empty: the window's own picture.
  std::string BillboardPicture;
  bool BillboardStretch = true;
  bool BillboardCenter = false;

  WizardPage ActivePage() const { return activePage_; }
  const ControlState& Control(WizardControl control) const;
  const std::vector<CheckListItem>& CheckListItems() const { return checkList_; }
  // Sets a control's text (used when the texts are copied in).
  void SetCaption(WizardControl control, const std::string& text);
  // Sets a control's bounds (used when the picture's place is set).
  void SetBounds(WizardControl control, const ControlBounds& bounds);

  // ---- Engine and settings ----------------------------------------------------------
  TUpdateEngine* UpdateEngine() const { return engine_; }
  // Links the engine and gives it this window's progress and cancel handlers; resets
  // Cancelled in every case.
  void SetUpdateEngine(TUpdateEngine* engine);

  bool Cancelled = false;
  bool AutoRun = false;
  bool AutoStart = false;

  // Message texts, copied from the language component when the window opens.
  std::string StrNewFound, StrNewVersion, StrCurVersion, StrNoNewVersion, StrUCNewVersion, StrGetUpdate,
      StrExit, StrNoNewFiles, StrCannotConnect, StrNoUpdate, StrNext, StrFailedDownload, StrWhatsNewPopup,
      StrLicensePopup;

  // How the version page writes dates and times (the user's regional settings).
  std::string ShortDateFormat;
  char DateSeparator = '/';
  char TimeSeparator = ':';

  // ---- Handlers the window binds ---------------------------------------------------
  void FormCreate();
  void FormActivate();
  // Always true unless a step is running: then the close counts as Cancel, and the
  // connection is stopped and the window closed once that step has returned.
  bool FormCloseQuery();
  void StartButtonClick();
  void ControlButtonClick();
  void NewButtonClick();
  // Sender: RAccept or RNoAccept, the radio button the user clicked.
  void RAcceptClick(WizardControl Sender);
  void EULAButtonClick();
  void FilesButtonClick();
  void CancelButtonClick();
  void RestartButtonClick();
  void ViewinNotepad1Click();
  void ViewinNotepad2Click();
  // The user clicked an entry's check mark; a mandatory entry keeps its mark.
  void CheckListBox1ClickCheck(int index, bool checked);

  // The engine's OnFileProgress and OnProgressCancel while the window is open.
  void EngineFileProgress(TUpdateEngine& Sender, const std::string& FileName, int Pos, int Size);
  void EngineCancel(TUpdateEngine& Sender, bool& Cancel);

  // Stops the connection and closes the window.
  void UpdateDone();
  // False (after telling the user and ending the wizard) when the file list is empty.
  bool CheckFileCount();

  // True once the wizard has ended (the window is closing).
  bool Closed() const { return closed_; }
  // True while a step runs.
  bool StepRunning() const { return running_ > 0; }

 private:
  enum class FillPath { ControlStep, WhatsNewStep, LicenceStep };
  class StepScope;

  ControlState& State(WizardControl control);
  void Changed(WizardControl control);
  void ShowPage(WizardPage page);
  void SetText(WizardControl control, const std::string& text);
  void SetEnabled(WizardControl control, bool enabled);
  void SetVisible(WizardControl control, bool visible);
  void SetChecked(WizardControl control, bool checked);
  void SetProgress(WizardControl control, int position, int max);
  void Focus(WizardControl control);
  void Hourglass(bool on);
  void FitButton(WizardControl button);
  void CaptionAndFit(WizardControl button, const std::string& text);
  // Waits 350 ms handling window messages; false when the wizard is to stop meanwhile.
  bool Pause();
  bool Stopping() const { return closed_ || closePending_; }
  // Runs a step as the outermost handler: one at a time, errors shown and the wizard
  // ended, a close asked for meanwhile carried out when the step returns.
  template <class Step>
  void RunStep(Step&& step);

  void StartStep();
  void ControlStep();
  void WhatsNewStep();
  void LicenceStep();
  void SelectionStep();
  void DownloadStep();
  void RestartStep();
  // Files: fetch the details, fill the list, and go on to the components page or the download.
  void FillComponentsList(FillPath path);
  void ShowComponentsOrDownload();
  // Shows a text in the licence page's memo or rich edit.
  void LoadEula(TMemoryStream& stream, bool fireHandler);
  void ShowLicencePage();
  // The version page's text for DoVersionCheck's result; nothing keeps the text shown.
  std::optional<std::string> VersionText(int result);
  void ViewInNotepad(WizardControl memo, const std::string& fileName);

  std::array<ControlState, kWizardControlCount> controls_;
  WizardPage activePage_ = WizardPage::TabSheet1;
  std::vector<CheckListItem> checkList_;
  TUpdateEngine* engine_ = nullptr;
  WizardView* view_ = nullptr;
  int running_ = 0;
  bool closePending_ = false;
  bool closed_ = false;
  bool activated_ = false;
  bool controlButtonExits_ = false;
};

}  // namespace lf::updater
