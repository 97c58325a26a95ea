// TUpdateWizard: the update wizard as a component. It holds the wizard's settings, links
// an update engine and a language component, and opens the wizard window with Execute.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/update_engine.h"
#include "updater/wizard_form.h"
#include "updater/wizard_language.h"
#include "updater/wizard_view.h"

namespace lf::updater {

// Makes the window that shows a wizard's model (the platform's window, or a test's).
using WizardViewFactory = std::function<std::unique_ptr<WizardView>(TUpdateWizardForm& form)>;

class TUpdateWizard {
 public:
  TUpdateWizard() = default;
  TUpdateWizard(const TUpdateWizard&) = delete;
  TUpdateWizard& operator=(const TUpdateWizard&) = delete;

  bool AutoStart = false;
  bool AutoRun = false;
  // The picture on the window's left (the bytes of a bitmap file); empty: the window's own.
  std::string BillBoard;
  bool BillBoardStretch = false;
  bool BillBoardCenter = false;
  int BillBoardTop = 27;
  int BillBoardLeft = 9;
  int BillBoardHeight = 201;
  int BillBoardWidth = 116;
  std::string Caption;
  WizardFont Font;
  // Referenced, not owned; the owner clears them when the component goes away.
  TUpdateWizardLanguage* Language = nullptr;
  TUpdateEngine* UpdateEngine = nullptr;
  TPosition Position = poScreenCenter;
  TFormBorderStyle BorderStyle = bsDialog;

  // How the window is made; the program sets it once.
  WizardViewFactory CreateView;

  // Opens the wizard window modally and returns once it has closed. Throws
  // std::runtime_error("No update engine assigned") without an engine. With InitPath the
  // program's own folder becomes the current folder first.
  void Execute(bool InitPath);
  // Copies the texts of language (the English defaults when there is none) into the window.
  static void InitLanguage(TUpdateWizardForm& window, const TUpdateWizardLanguage* language);
  // Closes the open wizard window.
  void CloseWizard();

 private:
  TUpdateWizardForm* window_ = nullptr;
};

}  // namespace lf::updater
