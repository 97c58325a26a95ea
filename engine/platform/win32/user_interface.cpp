// The engine's default user interface on Windows: message boxes, the engine's dialogs,
// the progress window and the HTML dialog.
#include "dialogs.h"  // first: the Windows headers

#include <ole2.h>
#include <urlmon.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "common/text.h"
#include "common/win32.h"
#include "engine/user_interface.h"

namespace lf {
namespace {

// Message boxes carry the program's name, as the application's title.
std::wstring ProgramTitle() {
  wchar_t path[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  std::wstring name(path, n);
  name.erase(0, name.find_last_of(L"\\/") + 1);
  if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0) name.erase(dot);
  return name;
}

int ShowBox(const std::string& text, UINT type) {
  return ::MessageBoxW(win32ui::DialogOwner(), Widen(text).c_str(), ProgramTitle().c_str(), type | MB_TASKMODAL);
}

[[noreturn]] void ThrowOleError(const char* what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
  throw std::runtime_error(std::string(what) + " failed: OLE error " + code);
}

// The HTML dialog runs in a single-threaded apartment; one is entered for it when the
// thread has none yet.
class ComApartment {
 public:
  ComApartment() : entered_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (entered_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool entered_;
};

// A URL moniker from urlmon.dll (which the engine does not link); the library must stay
// loaded while the moniker lives.
HRESULT MakeUrlMoniker(HMODULE urlmon, const std::wstring& url, IMoniker** moniker) {
  if (!urlmon) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  using CreateExFn = HRESULT(WINAPI*)(IMoniker*, LPCWSTR, IMoniker**, DWORD);
  using CreateFn = HRESULT(WINAPI*)(IMoniker*, LPCWSTR, IMoniker**);
  if (const auto createEx =
          reinterpret_cast<CreateExFn>(reinterpret_cast<void*>(::GetProcAddress(urlmon, "CreateURLMonikerEx"))))
    return createEx(nullptr, url.c_str(), moniker, URL_MK_UNIFORM);
  if (const auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(::GetProcAddress(urlmon, "CreateURLMoniker"))))
    return create(nullptr, url.c_str(), moniker);
  return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

class WindowsUserInterface final : public UserInterface {
 public:
  void ShowError(const std::string& text) override { ShowBox(text, MB_OK | MB_ICONERROR); }

  void ShowInformation(const std::string& text) override { ShowBox(text, MB_OK | MB_ICONINFORMATION); }

  bool AskYesNo(const std::string& text, bool confirmation) override {
    return ShowBox(text, MB_YESNO | (confirmation ? MB_ICONQUESTION : MB_ICONINFORMATION)) == IDYES;
  }

  bool ShowWhatsNewDialog(const TextDialogLabels& labels, const std::string& content, bool rtf) override {
    return win32ui::ShowWhatsNew(labels, content, rtf);
  }

  bool ShowEulaDialog(const TextDialogLabels& labels, const std::string& content, bool rtf) override {
    return win32ui::ShowEula(labels, content, rtf);
  }

  bool PromptCredentials(const std::string& caption, std::string& user, std::string& password) override {
    return win32ui::PromptCredentials(caption, user, password);
  }

  void ShowHtmlDialog(const std::string& url) override {
    // Nothing happens on a system without the HTML library or its dialog function.
    const win::Library mshtml(::LoadLibraryW(L"MSHTML.DLL"));
    if (!mshtml) return;
    using ShowHtmlDialogFn = HRESULT(WINAPI*)(HWND, IMoniker*, VARIANT*, WCHAR*, VARIANT*);
    const auto show =
        reinterpret_cast<ShowHtmlDialogFn>(reinterpret_cast<void*>(::GetProcAddress(mshtml.get(), "ShowHTMLDialog")));
    if (!show) return;

    // Declared in the order they are needed, so they are released in the reverse.
    const ComApartment apartment;
    const win::Library urlmon(::LoadLibraryW(L"urlmon.dll"));
    win::ComPtr<IMoniker> moniker;
    if (const HRESULT hr = MakeUrlMoniker(urlmon.get(), Widen(url), moniker.put()); FAILED(hr))
      ThrowOleError("CreateURLMoniker", hr);
    VARIANT argument;
    ::VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = ::SysAllocString(L"");
    VARIANT result;
    ::VariantInit(&result);
    const HRESULT hr = show(nullptr, moniker.get(), &argument, nullptr, &result);
    ::VariantClear(&argument);
    ::VariantClear(&result);
    if (FAILED(hr)) ThrowOleError("ShowHTMLDialog", hr);
  }

  void CreateProgressWindow() override { progress_ = std::make_unique<win32ui::ProgressWindow>(); }
  void ShowProgressWindow(bool visible) override {
    if (progress_) progress_->Show(visible);
  }
  void SetProgress(const std::string& label, int pos, int size) override {
    if (progress_) progress_->Set(label, pos, size);
  }
  void DestroyProgressWindow() override { progress_.reset(); }

  void ShowBusyWindow(const std::string& caption, const std::string& message) override {
    busy_.reset();
    busy_ = std::make_unique<win32ui::BusyWindow>(caption, message);
  }
  void HideBusyWindow() override { busy_.reset(); }

  void TerminateApplication() override { ::PostQuitMessage(0); }

  void ProcessMessages() override {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        break;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }

  // RunOnMainThread keeps the inline default: this interface has no window of its own
  // to carry work across threads. A host with a main window replaces it (for example by
  // sending that window a message that runs the work) when it runs threaded updates.

 private:
  std::unique_ptr<win32ui::ProgressWindow> progress_;
  std::unique_ptr<win32ui::BusyWindow> busy_;
};

}  // namespace

UserInterface& DefaultUserInterface() {
  static WindowsUserInterface ui;
  return ui;
}

}  // namespace lf
