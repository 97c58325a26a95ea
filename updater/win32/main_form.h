// The updater's main form: never shown. It holds the wizard, its Chinese texts and the
// update engine with the updater's settings; its creation runs the whole update.
#pragma once

#include <string>

#include "engine/update_engine.h"
#include "updater/update_wizard.h"
#include "updater/wizard_language.h"

namespace lf::updater {

// The application's title: the title of the updater's message boxes.
inline constexpr char kApplicationTitle[] = "岚峰教学云客户端更新程序";

// The updater's working folder, once FormCreate has worked it out.
extern std::string UserPath;

class TForm1 {
 public:
  // Sets up the three components with the updater's settings; programFolder is where
  // the site file is looked for (see site_settings.h).
  TForm1(const std::string& programFolder, WizardViewFactory createView);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  std::string Caption = "岚峰教学云平台更新程序";

  // %APPDATA% followed by "\lfeduupdate".
  std::string getuserpath();
  // The whole run: the working folder, the engine's temp folder, the wizard.
  void FormCreate();

  TUpdateWizardEnglish UpdateWizardEnglish1;
  TUpdateEngine UpdateEngine1;
  TUpdateWizard UpdateWizard1;
};

}  // namespace lf::updater
