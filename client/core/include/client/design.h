// The windows' design values that both window programs draw: client-area sizes and the
// title-bar items by index.
#pragma once

namespace lf::client::design {

struct Size {
  int width;
  int height;
};

inline constexpr Size kLoginClient{800, 460};
inline constexpr Size kMainClient{806, 508};
inline constexpr Size kPopupClient{962, 710};
inline constexpr Size kSettingsClient{464, 153};
inline constexpr Size kShareClient{601, 359};

// Login window title bar.
inline constexpr int kLoginTitleItem = 0;     // information text: the page title
inline constexpr int kLoginSettingsItem = 1;  // the settings button

// Popup window title bar.
inline constexpr int kPopupBackItem = 0;
inline constexpr int kPopupForwardItem = 1;
inline constexpr int kPopupRefreshItem = 2;
inline constexpr int kPopupTitleItem = 3;
inline constexpr int kPopupShareItem = 4;  // hidden drop-down; never shown

// Share window tabs, as the share menu items select them.
inline constexpr int kShareTabSinaWeibo = 0;
inline constexpr int kShareTabTencentWeibo = 1;
inline constexpr int kShareTabRenren = 2;

// Popup title-bar caption: this many characters (UTF-16 units) of the page title.
inline constexpr int kPopupTitleChars = 50;

// Timers.
inline constexpr int kUpdateCheckDelayMs = 2000;
inline constexpr int kHintShowMs = 3000;

}  // namespace lf::client::design
