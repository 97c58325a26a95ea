// What the wizard's window shows and the interface through which the wizard's model talks
// to it. The window is thin: it draws the state the model holds (pages, controls, the
// components list) and forwards the user's clicks, the close box and activation to the
// model's handlers (TUpdateWizardForm).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lf::updater {

// The window's pages, in the order the page control holds them.
enum class WizardPage { TabSheet1, TabSheet2, TabSheet3, TabSheet6, TabSheet4, TabSheet5, TabSheet7 };

// Every control of the wizard window.
enum class WizardControl {
  Shape1,      // the frame drawn behind everything, in the button-face colour
  Billboard,   // the picture on the left
  // welcome
  WelcomeLabel, StartButton,
  // version
  VersionInfoLabel, ControlButton,
  // what's new
  Label1, WhatsNewMemo, WhatsNewRichEdit, NewButton,
  // licence
  Label2, EULAMemo, EULARichEdit, RAccept, RNoAccept, EULAButton,
  // components
  Label3, CheckListBox1, FilesButton,
  // download
  Label4, Label5, FileLabel, FileProgress, Label6, TotalProgress, CancelButton,
  // finished
  Label7, Label8, RestartButton,
  // the context menu entries of the two plain-text views
  ViewinNotepad1, ViewinNotepad2,
};
inline constexpr int kWizardControlCount = static_cast<int>(WizardControl::ViewinNotepad2) + 1;

enum class ControlKind { Shape, Image, Label, Button, Memo, RichEdit, Radio, CheckList, Progress, MenuItem };

// Position and size in pixels, relative to the control's page (to the window's client
// area for the shape and the billboard). A zero width or height means "as the text needs".
struct ControlBounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// What one control shows. Fields that do not apply to a control's kind stay at their defaults.
struct ControlState {
  ControlKind kind = ControlKind::Label;
  bool onPage = false;                 // false for the shape, the billboard and the menu entries
  WizardPage page = WizardPage::TabSheet1;
  ControlBounds bounds;
  std::string text;                    // caption, label text, menu entry text
  bool visible = true;
  bool enabled = true;
  bool checked = false;                // radio buttons
  bool wordWrap = false;               // labels
  bool readOnly = false;               // memos and rich edits
  bool isDefault = false;              // the default button of its page
  std::vector<std::string> lines;      // a memo's lines
  std::string richText;                // a rich edit's content (RTF bytes)
  int position = 0;                    // progress bars
  int max = 100;
};

// One entry of the components list.
struct CheckListItem {
  std::string text;
  bool checked = false;
  bool enabled = true;  // false: a mandatory file, whose mark the user cannot change
  int fileIndex = 0;    // the file's position in the engine's FileList
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
  poMainFormCenter, poOwnerFormCenter
};

struct WizardFont {
  std::string Name = "Verdana";
  int Size = 9;  // points
  bool Bold = true;
};

// The wizard window as the model sees it. The window reads the model's state when it is
// created (every control, the page shown, the components list, the window's caption,
// font, border, position and picture) and again whenever the model says that something
// changed. Its own events go to the model: activation to FormActivate, the close box and
// any other close (including the application being asked to end) to FormCloseQuery,
// buttons to their ...Click handlers, radio buttons to RAcceptClick, a click on an
// entry's check mark to CheckListBox1ClickCheck, the context menu entries to
// ViewinNotepad1Click / ViewinNotepad2Click (offered on the two memos only).
class WizardView {
 public:
  virtual ~WizardView() = default;

  // Shows the window modally and runs its message loop until CloseWindow.
  virtual void ShowModal() = 0;
  // Ends the modal loop once control returns to it. The model may call it in the middle
  // of a step, so the window must not be destroyed here; a close query the window makes
  // afterwards is answered "yes" at once.
  virtual void CloseWindow() = 0;

  // Something of one control changed (text, visibility, enabled, check mark, bounds,
  // content or progress): draw it again from the model's state.
  virtual void ControlChanged(WizardControl control) = 0;
  // The page shown changed.
  virtual void PageChanged() = 0;
  // The components list's entries or marks changed.
  virtual void CheckListChanged() = 0;
  virtual void Focus(WizardControl control) = 0;
  // The hourglass cursor on or off.
  virtual void SetHourglass(bool on) = 0;

  // Message boxes with one OK button: an information, and an error (a step that failed
  // unexpectedly).
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;

  // The width in pixels of text in the control's font.
  virtual int TextWidth(WizardControl control, const std::string& text) = 0;
  // Opens a text file through the shell with the verb "open" in a normal window.
  virtual void OpenInEditor(const std::string& path) = 0;

  // Milliseconds from the system's tick count.
  virtual std::uint32_t TickCount() = 0;
  // Handles the pending window messages (which may call back into the model), waiting
  // at most maxWaitMs for a message to arrive when none is pending.
  virtual void ProcessMessages(int maxWaitMs) = 0;
};

}  // namespace lf::updater
