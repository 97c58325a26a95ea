// The billboard picture: the host's bitmap file placed as asked, or our own drawing.
#include "billboard.h"

#include <algorithm>
#include <cstring>

namespace lf::updater::win32 {
namespace {

// A GDI object deleted when the owner goes; selected into a DC for the owner's scope.
class Gdi {
 public:
  explicit Gdi(HGDIOBJ object) : object_(object) {}
  ~Gdi() {
    if (object_) ::DeleteObject(object_);
  }
  Gdi(const Gdi&) = delete;
  Gdi& operator=(const Gdi&) = delete;
  HGDIOBJ get() const { return object_; }

 private:
  HGDIOBJ object_;
};

class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), old_(::SelectObject(dc, object)) {}
  ~Selected() { ::SelectObject(dc_, old_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

int Mix(int a, int b, int step, int steps) { return a + (b - a) * step / std::max(steps, 1); }

// Top-to-bottom blend of two colours over a rectangle.
void VerticalGradient(HDC dc, const RECT& r, COLORREF top, COLORREF bottom) {
  const int steps = r.bottom - r.top;
  for (int i = 0; i < steps; ++i) {
    const COLORREF c = RGB(Mix(GetRValue(top), GetRValue(bottom), i, steps),
                           Mix(GetGValue(top), GetGValue(bottom), i, steps),
                           Mix(GetBValue(top), GetBValue(bottom), i, steps));
    Gdi brush(::CreateSolidBrush(c));
    const RECT line{r.left, r.top + i, r.right, r.top + i + 1};
    ::FillRect(dc, &line, static_cast<HBRUSH>(brush.get()));
  }
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  Gdi brush(::CreateSolidBrush(colour));
  ::FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
}

// A shape drawn with a fill and an outline of one pixel.
class Pens {
 public:
  Pens(HDC dc, COLORREF fill, COLORREF outline)
      : brush_(::CreateSolidBrush(fill)), pen_(::CreatePen(PS_SOLID, 1, outline)), b_(dc, brush_.get()),
        p_(dc, pen_.get()) {}

 private:
  Gdi brush_;
  Gdi pen_;
  Selected b_;
  Selected p_;
};

// The window's own picture, 116 x 201: a cloud on an orange ground sends a download
// arrow into a computer screen that shows a filling progress bar.
void DrawOwnPicture(HDC dc) {
  const COLORREF outline = RGB(64, 40, 16);
  VerticalGradient(dc, RECT{0, 0, kOwnPictureWidth, kOwnPictureHeight}, RGB(252, 178, 64), RGB(226, 100, 18));

  // Light rays behind the screen.
  {
    Pens pens(dc, RGB(253, 196, 104), RGB(253, 196, 104));
    const POINT ray1[] = {{58, 110}, {0, 60}, {0, 86}};
    const POINT ray2[] = {{58, 110}, {116, 60}, {116, 86}};
    ::Polygon(dc, ray1, 3);
    ::Polygon(dc, ray2, 3);
  }

  // The cloud the download comes from.
  {
    Pens pens(dc, RGB(255, 255, 255), RGB(255, 255, 255));
    ::Ellipse(dc, 22, 22, 56, 48);
    ::Ellipse(dc, 40, 10, 80, 44);
    ::Ellipse(dc, 64, 22, 96, 48);
    ::Rectangle(dc, 38, 32, 80, 48);
  }

  // The screen: bezel, glass, a document and the progress bar.
  {
    Pens pens(dc, RGB(52, 56, 62), RGB(28, 30, 34));
    ::RoundRect(dc, 10, 76, 106, 148, 8, 8);
  }
  VerticalGradient(dc, RECT{16, 82, 100, 140}, RGB(60, 132, 230), RGB(24, 70, 160));
  {
    Pens pens(dc, RGB(250, 250, 250), RGB(180, 190, 210));
    ::Rectangle(dc, 46, 92, 70, 118);
  }
  for (int y = 98; y <= 110; y += 4) Fill(dc, RECT{50, y, 66, y + 2}, RGB(150, 170, 200));
  {
    Pens pens(dc, RGB(235, 240, 248), RGB(255, 255, 255));
    ::Rectangle(dc, 24, 124, 92, 132);
  }
  Fill(dc, RECT{26, 126, 70, 130}, RGB(72, 196, 72));

  // The stand and its foot.
  VerticalGradient(dc, RECT{50, 148, 66, 160}, RGB(110, 114, 120), RGB(70, 74, 80));
  {
    Pens pens(dc, RGB(90, 94, 100), RGB(40, 42, 46));
    ::RoundRect(dc, 30, 158, 86, 168, 6, 6);
  }
  {
    Pens pens(dc, RGB(206, 88, 14), RGB(206, 88, 14));
    ::Ellipse(dc, 22, 168, 94, 176);
  }

  // The download arrow from the cloud into the screen.
  {
    Pens pens(dc, RGB(255, 255, 255), outline);
    const POINT arrow[] = {{52, 36}, {64, 36}, {64, 72}, {76, 72}, {58, 92}, {40, 72}, {52, 72}};
    ::Polygon(dc, arrow, 7);
  }
  {
    Pens pens(dc, RGB(72, 196, 72), RGB(72, 196, 72));
    const POINT inner[] = {{55, 39}, {61, 39}, {61, 75}, {70, 75}, {58, 88}, {46, 75}, {55, 75}};
    ::Polygon(dc, inner, 7);
  }

  // Bits on their way down, either side of the arrow.
  for (int i = 0; i < 4; ++i) {
    Fill(dc, RECT{34 - i * 2, 54 + i * 10, 38 - i * 2, 58 + i * 10}, RGB(255, 240, 200));
    Fill(dc, RECT{80 + i * 2, 54 + i * 10, 84 + i * 2, 58 + i * 10}, RGB(255, 240, 200));
  }
}

// The picture of a bitmap file's bytes as a device bitmap, or none.
HBITMAP LoadBitmapFile(const std::string& bytes, HDC dc, int& width, int& height) {
  if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || bytes[0] != 'B' || bytes[1] != 'M')
    return nullptr;
  BITMAPFILEHEADER file{};
  std::memcpy(&file, bytes.data(), sizeof file);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(bytes.data() + sizeof file);
  if (file.bfOffBits >= bytes.size() || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return nullptr;
  width = info->bmiHeader.biWidth;
  height = info->bmiHeader.biHeight < 0 ? -info->bmiHeader.biHeight : info->bmiHeader.biHeight;
  if (width <= 0 || height <= 0) return nullptr;
  return ::CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, bytes.data() + file.bfOffBits, info, DIB_RGB_COLORS);
}

}  // namespace

HBITMAP MakeBillboardBitmap(const std::string& pictureFile, int width, int height, bool stretch, bool center) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const HDC screen = ::GetDC(nullptr);
  const HBITMAP target = ::CreateCompatibleBitmap(screen, width, height);
  const HDC dc = ::CreateCompatibleDC(screen);
  const HDC source = ::CreateCompatibleDC(screen);
  int pictureWidth = kOwnPictureWidth;
  int pictureHeight = kOwnPictureHeight;
  HBITMAP picture = pictureFile.empty() ? nullptr : LoadBitmapFile(pictureFile, screen, pictureWidth, pictureHeight);
  if (!picture) {
    pictureWidth = kOwnPictureWidth;
    pictureHeight = kOwnPictureHeight;
    picture = ::CreateCompatibleBitmap(screen, pictureWidth, pictureHeight);
    Selected own(source, picture);
    DrawOwnPicture(source);
  }
  ::ReleaseDC(nullptr, screen);
  if (target && dc && source && picture) {
    Selected t(dc, target);
    Selected s(source, picture);
    const RECT all{0, 0, width, height};
    ::FillRect(dc, &all, ::GetSysColorBrush(COLOR_BTNFACE));
    if (stretch) {
      ::SetStretchBltMode(dc, HALFTONE);
      ::StretchBlt(dc, 0, 0, width, height, source, 0, 0, pictureWidth, pictureHeight, SRCCOPY);
    } else {
      const int x = center ? (width - pictureWidth) / 2 : 0;
      const int y = center ? (height - pictureHeight) / 2 : 0;
      ::BitBlt(dc, x, y, pictureWidth, pictureHeight, source, 0, 0, SRCCOPY);
    }
  }
  if (picture) ::DeleteObject(picture);
  if (source) ::DeleteDC(source);
  if (dc) ::DeleteDC(dc);
  return target;
}

}  // namespace lf::updater::win32
