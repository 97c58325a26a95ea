// The title bar strip of a client window: information texts and buttons with glyphs and
// tooltips, addressed by item index, each with a caption, a hint, an enabled and a
// visible state; a drop-down button opens its menu. The glyphs are drawn here.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

namespace lf::client::win32 {

enum class Glyph { None, Back, Forward, Refresh, Settings };

struct TitleItem {
  enum class Kind { Text, Button, DropDown } kind = Kind::Text;
  int id = 0;            // control ID (text) or command ID (buttons)
  std::string caption;   // text items and the drop-down's label
  std::string hint;      // tooltip of buttons
  Glyph glyph = Glyph::None;
  bool rightAligned = false;
  int width = 0;         // text items: the smallest width
  bool visible = true;
  std::vector<std::pair<int, std::string>> menu;  // drop-down: command ID and caption
};

class TitleBar {
 public:
  static constexpr int kHeight = 28;

  // `onCommand` gets the command ID of a clicked button or menu item.
  TitleBar(HWND parent, std::vector<TitleItem> items, std::function<void(int)> onCommand);
  ~TitleBar();
  TitleBar(const TitleBar&) = delete;
  TitleBar& operator=(const TitleBar&) = delete;

  HWND Window() const { return strip_; }
  void SetBounds(int x, int y, int width);

  void SetCaption(int index, const std::string& caption);
  void SetHint(int index, const std::string& hint);
  void SetEnabled(int index, bool enabled);
  void SetVisible(int index, bool visible);
  bool Visible(int index) const;

 private:
  static LRESULT CALLBACK StripProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  HWND ToolbarOf(const TitleItem& item) const { return item.rightAligned ? right_ : left_; }
  void Layout();

  HWND strip_ = nullptr;
  HWND left_ = nullptr;   // toolbar of the left-aligned buttons
  HWND right_ = nullptr;  // toolbar of the right-aligned buttons
  std::vector<HWND> texts_;  // per item: the static of a text item, else null
  std::vector<TitleItem> items_;
  std::function<void(int)> onCommand_;
  HIMAGELIST images_ = nullptr;
  HIMAGELIST disabledImages_ = nullptr;
  HBRUSH background_ = nullptr;
  HFONT font_ = nullptr;
  int width_ = 0;
};

// The font the client's windows write with (the system's message font).
HFONT ClientFont();

}  // namespace lf::client::win32
