// The picture on the wizard window's left: a bitmap file given by the host, or the
// window's own picture (a computer screen receiving a download, on an orange ground),
// drawn in code.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <string>

namespace lf::updater::win32 {

// The size of the window's own picture.
inline constexpr int kOwnPictureWidth = 116;
inline constexpr int kOwnPictureHeight = 201;

// A bitmap of width x height showing the picture: the bytes of a bitmap file, or the
// window's own picture when they are empty or unreadable. With stretch the picture fills
// the area, with centre it sits in the middle at its own size, otherwise at the top left;
// the rest is the button-face colour. The caller owns the bitmap (DeleteObject).
HBITMAP MakeBillboardBitmap(const std::string& pictureFile, int width, int height, bool stretch, bool center);

}  // namespace lf::updater::win32

#endif  // _WIN32
