// TFrmsysSet's decisions: the address shown when it opens, and the save.
#pragma once

#include "client/host.h"

namespace lf::client {

class ClientApp;

class SettingsDialog {
 public:
  explicit SettingsDialog(ClientApp& app) : app_(app) {}
  void Attach(SettingsView& view) { view_ = &view; }

  // Fills the edit box from an existing settings file (DialogDefaultWebRoot when it has
  // no address); leaves it alone when there is no readable file.
  void FormCreate();
  // Saves the typed address and makes it WebRoot, then closes; on a failed save an error
  // box, WebRoot unchanged and the dialog open.
  void btn_saveClick();
  void btn_cancelClick();
  bool Saved() const { return saved_; }

 private:
  ClientApp& app_;
  SettingsView* view_ = nullptr;
  bool saved_ = false;
};

}  // namespace lf::client
