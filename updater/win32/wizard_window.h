// The update wizard's window on Windows: it draws the wizard model's state with standard
// controls (see wizard_ids.h for how they are found) and forwards the user's clicks, the
// close box and activation to the model's handlers.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <array>
#include <memory>
#include <string>

#include "updater/update_wizard.h"
#include "updater/wizard_form.h"
#include "updater/wizard_view.h"

namespace lf::updater::win32 {

class WizardWindow : public WizardView {
 public:
  // messageTitle: the title of the message boxes (the application's title); the window's
  // caption when empty.
  WizardWindow(TUpdateWizardForm& form, std::string messageTitle);
  ~WizardWindow() override;
  WizardWindow(const WizardWindow&) = delete;
  WizardWindow& operator=(const WizardWindow&) = delete;

  // The window while ShowModal runs; none before and after.
  HWND Handle() const { return window_; }

  void ShowModal() override;
  void CloseWindow() override;
  void ControlChanged(WizardControl control) override;
  void PageChanged() override;
  void CheckListChanged() override;
  void Focus(WizardControl control) override;
  void SetHourglass(bool on) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  int TextWidth(WizardControl control, const std::string& text) override;
  void OpenInEditor(const std::string& path) override;
  std::uint32_t TickCount() override;
  void ProcessMessages(int maxWaitMs) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  static LRESULT CALLBACK ControlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                      DWORD_PTR self) noexcept;
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleControl(HWND control, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);

  bool Create();
  void EnsureFont();
  void CreateControls();
  void Destroy();
  void Dispatch(MSG& msg);
  void Command(int id, int code);
  void ShowContextMenu(WizardControl memo, WizardControl entry, HWND control, LPARAM at);
  void ToggleEntry(int index);
  void DrawEntry(const DRAWITEMSTRUCT& item);
  void Place(WizardControl control);
  void UpdateControl(WizardControl control);
  void UpdateVisibility();
  void Close();
  HWND Hwnd(WizardControl control) const { return controls_[static_cast<std::size_t>(control)]; }
  bool OnShownPage(WizardControl control) const;

  TUpdateWizardForm& form_;
  std::string messageTitle_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  HBITMAP billboard_ = nullptr;
  std::array<HWND, kWizardControlCount> controls_{};
  std::array<std::string, kWizardControlCount> shownRichText_;  // what each rich edit was given
  HWND lastFocus_ = nullptr;  // the control that had the focus when the window was deactivated
  bool closing_ = false;   // CloseWindow was called: the loop ends when control returns to it
  bool hourglass_ = false;
  bool quit_ = false;      // a WM_QUIT arrived; it is posted again once the window is gone
  int quitCode_ = 0;
};

// Makes a WizardWindow for TUpdateWizard::CreateView.
WizardViewFactory WizardWindowFactory(std::string messageTitle);

}  // namespace lf::updater::win32

#endif  // _WIN32
