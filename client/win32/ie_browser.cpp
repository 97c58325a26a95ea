/*
 * Puts the WebBrowser control inside a child container window and serves it through one COM
 * object, Site, which is at once its client site, in-place site and frame, UI handler and
 * DWebBrowserEvents2 sink. The constructor makes the container, the site and the control,
 * activates the control in place and connects the event sink. The destructor undoes these steps in
 * reverse order. The Browser methods forward to IWebBrowser2 and give empty or false results
 * whenever the control could not be set up. DocumentLinks reads every anchor of the top document
 * through the HTML DOM interfaces.
 */
#include "ie_browser.h"

#include <exdispid.h>
#include <mshtml.h>
#include <mshtmhst.h>
#include <ocidl.h>

#include "common/text.h"

namespace lf::client::win32 {

namespace {

// The window class of every container; it is registered once per process and used by the IeBrowser
// constructor.
constexpr wchar_t kContainerClass[] = L"LFBrowserHost";

// The container only parents the control and sets its size, so every message gets default
// handling.
LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void RegisterContainerClass() {
  // A function-local static runs the registration once. A failed registration is not retried:
  // CreateWindowExW then fails and the constructor returns with no container.
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ContainerProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = kContainerClass;
    return ::RegisterClassW(&wc) != 0;
  }();
  (void)registered;
}

// Owns a BSTR made from UTF-8 text and frees it on scope exit; copying is deleted so the string is
// never freed twice.
class Bstr {
 public:
  explicit Bstr(const std::string& text) : value_(::SysAllocString(Widen(text).c_str())) {}
  ~Bstr() { ::SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

// Takes ownership of `value`: it is converted by its stored length, so embedded nulls are kept,
// then freed. Null gives an empty string.
std::string TakeBstr(BSTR value) {
  std::string out = value ? Narrow(std::wstring_view(value, ::SysStringLen(value))) : std::string();
  ::SysFreeString(value);
  return out;
}

// The text of a VARIANT an event passes (by value or by reference).
std::string VariantText(const VARIANT& v) {
  // Follows nested by-reference VARIANTs to the innermost one. A BSTR, direct or by reference,
  // gives its text; any other type gives an empty string.
  const VARIANT* p = &v;
  while (V_VT(p) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(p)) p = V_VARIANTREF(p);
  if (V_VT(p) == VT_BSTR && V_BSTR(p)) return Narrow(std::wstring_view(V_BSTR(p), ::SysStringLen(V_BSTR(p))));
  if (V_VT(p) == (VT_BYREF | VT_BSTR) && V_BSTRREF(p) && *V_BSTRREF(p))
    return Narrow(std::wstring_view(*V_BSTRREF(p), ::SysStringLen(*V_BSTRREF(p))));
  return {};
}

// A property of an element by name through its automation interface, as text; nothing
// when the element has no such property or its value is not text-like.
std::optional<std::string> PropertyText(IDispatch* element, const wchar_t* name) {
  // Two steps: the name is resolved to a DISPID, then that DISPID is read as a property.
  DISPID id = 0;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  if (FAILED(element->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return std::nullopt;
  DISPPARAMS none{};
  VARIANT value;
  ::VariantInit(&value);
  if (FAILED(element->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &value, nullptr,
                             nullptr)))
    return std::nullopt;
  std::optional<std::string> out;
  // VT_EMPTY and VT_NULL are left out so that an unset value gives nullopt instead of an empty
  // string. Numbers and other types are converted in place to a BSTR.
  if (V_VT(&value) != VT_EMPTY && V_VT(&value) != VT_NULL &&
      SUCCEEDED(::VariantChangeType(&value, &value, 0, VT_BSTR)) && V_BSTR(&value))
    out = Narrow(std::wstring_view(V_BSTR(&value), ::SysStringLen(V_BSTR(&value))));
  ::VariantClear(&value);
  return out;
}

// An attribute by name, for document modes that no longer show attributes as properties.
std::optional<std::string> AttributeText(IDispatch* element, const wchar_t* name) {
  // The property is tried first. Only when that fails is the attribute read through
  // IHTMLElement::getAttribute.
  if (auto viaProperty = PropertyText(element, name)) return viaProperty;
  win::ComPtr<IHTMLElement> html;
  if (FAILED(element->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(html.put())))) return std::nullopt;
  BSTR attribute = ::SysAllocString(name);
  VARIANT value;
  ::VariantInit(&value);
  const HRESULT hr = html->getAttribute(attribute, 0, &value);
  ::SysFreeString(attribute);
  std::optional<std::string> out;
  if (SUCCEEDED(hr) && V_VT(&value) != VT_EMPTY && V_VT(&value) != VT_NULL &&
      SUCCEEDED(::VariantChangeType(&value, &value, 0, VT_BSTR)) && V_BSTR(&value))
    out = Narrow(std::wstring_view(V_BSTR(&value), ::SysStringLen(V_BSTR(&value))));
  ::VariantClear(&value);
  return out;
}

}  // namespace

// The control's site: one COM object with every host interface the control asks for.
class IeBrowser::Site final : public IOleClientSite,
                              public IOleInPlaceSite,
                              public IOleInPlaceFrame,
                              public IDocHostUIHandler,
                              public IDispatch {
 public:
  // The site starts with one reference (refs_ = 1), and IeBrowser holds that reference in site_.
  Site(HWND container, DWORD hostFlags, BrowserEvents& events, ExternalFactory external)
      : container_(container), hostFlags_(hostFlags), events_(&events), external_(std::move(external)) {}

  // The window is going away: no event reaches it any more.
  void Detach() {
    // The control may hold the site after the window is gone. After this call Invoke forwards
    // nothing and GetExternal returns null with S_FALSE.
    events_ = nullptr;
    external_ = nullptr;
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown always comes from the IOleClientSite base, so every query gives the same identity.
    // DWebBrowserEvents2 is a dispatch interface, so the sink hands out the IDispatch base.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
      *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceFrame || iid == IID_IOleInPlaceUIWindow)
      *out = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IDocHostUIHandler)
      *out = static_cast<IDocHostUIHandler*>(this);
    else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2)
      *out = static_cast<IDispatch*>(this);
    else
      return E_NOINTERFACE;
    // The returned pointer is a counted reference, as QueryInterface requires.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = ::InterlockedDecrement(&refs_);
    // The object deletes itself when the last reference goes, whether that is ours or the
    // control's.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP GetContainer(IOleContainer** out) override {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow (in-place site and frame alike)
  STDMETHODIMP GetWindow(HWND* out) override {
    // One override serves IOleInPlaceSite and IOleInPlaceFrame alike, because both inherit
    // GetWindow from IOleWindow.
    if (!out) return E_POINTER;
    *out = container_;
    return S_OK;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO info) override {
    // The site is also the frame. The out-parameter is a counted reference, hence the AddRef.
    if (frame) {
      *frame = static_cast<IOleInPlaceFrame*>(this);
      AddRef();
    }
    if (document) *document = nullptr;
    RECT client{};
    ::GetClientRect(container_, &client);
    // The position and the clip are both the container's whole client area; the control always
    // fills its container.
    if (position) *position = client;
    if (clip) *clip = client;
    if (info) {
      info->fMDIApp = FALSE;
      // The frame is the container's top-level ancestor. No accelerator table is offered.
      info->hwndFrame = ::GetAncestor(container_, GA_ROOT);
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
  STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
  STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
  STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

  // IOleInPlaceUIWindow / IOleInPlaceFrame
  STDMETHODIMP GetBorder(LPRECT) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return INPLACE_E_NOTOOLSPACE; }
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return S_OK; }
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return S_OK; }
  STDMETHODIMP InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) override { return E_NOTIMPL; }
  STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return S_OK; }
  STDMETHODIMP RemoveMenus(HMENU) override { return E_NOTIMPL; }
  STDMETHODIMP SetStatusText(LPCOLESTR) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }
  // S_FALSE means not handled, so the control processes the keystroke itself.
  STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

  // IDocHostUIHandler
  STDMETHODIMP ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) override {
    // S_OK says the host showed the menu, so the control shows none.
    return S_OK;  // handled: no context menu
  }
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override {
    if (!info) return E_POINTER;
    // The DOCHOSTUIFLAG_* values passed to the constructor.
    info->dwFlags = hostFlags_;
    info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
    return S_OK;
  }
  STDMETHODIMP ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                      IOleInPlaceUIWindow*) override {
    // S_FALSE means the host showed no UI of its own, so the control shows its own.
    return S_FALSE;
  }
  STDMETHODIMP HideUI() override { return S_OK; }
  STDMETHODIMP UpdateUI() override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP TranslateAccelerator(LPMSG, const GUID*, DWORD) override { return S_FALSE; }
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD) override {
    if (key) *key = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetDropTarget(IDropTarget*, IDropTarget** out) override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetExternal(IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = external_ ? external_() : nullptr;
    return *out ? S_OK : S_FALSE;
  }
  STDMETHODIMP TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP FilterDataObject(IDataObject*, IDataObject** out) override {
    if (out) *out = nullptr;
    return S_FALSE;
  }

  // IDispatch: the DWebBrowserEvents2 sink.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (!events_ || !params) return S_OK;
    // Arguments arrive last first.
    const auto arg = [params](UINT index) -> const VARIANT& { return params->rgvarg[params->cArgs - 1 - index]; };
    try {
      switch (id) {
        case DISPID_NAVIGATECOMPLETE2:
          // NavigateComplete2 passes (pDisp, URL), so arg(1) is the URL.
          if (params->cArgs >= 2) events_->OnNavigateComplete2(VariantText(arg(1)));
          break;
        case DISPID_DOCUMENTCOMPLETE:
        // Both events reach the window through one handler.
        case DISPID_TITLECHANGE:
          events_->OnDocumentComplete();
          break;
        case DISPID_COMMANDSTATECHANGE:
          if (params->cArgs >= 2) {
            VARIANT command, enable;
            ::VariantInit(&command);
            ::VariantInit(&enable);
            // The command is converted to VT_I4 and the flag to VT_BOOL, each into a copy. If
            // either conversion fails, no event is raised.
            if (SUCCEEDED(::VariantChangeType(&command, const_cast<VARIANT*>(&arg(0)), 0, VT_I4)) &&
                SUCCEEDED(::VariantChangeType(&enable, const_cast<VARIANT*>(&arg(1)), 0, VT_BOOL)))
              events_->OnCommandStateChange(V_I4(&command), V_BOOL(&enable) != VARIANT_FALSE);
          }
          break;
        case DISPID_NEWWINDOW3:
          // NewWindow3 passes (ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl). Both
          // out-parameters must be by-reference before anything is written to them.
          if (params->cArgs >= 5 && V_VT(&arg(0)) == (VT_BYREF | VT_DISPATCH) &&
              V_VT(&arg(1)) == (VT_BYREF | VT_BOOL)) {
            // The target's reference is handed to the control through ppDisp. Cancel is cleared so
            // the new window opens in that control; with null, both are left untouched.
            if (IDispatch* target = events_->OnNewWindow3(VariantText(arg(4)))) {
              *V_DISPATCHREF(&arg(0)) = target;
              *V_BOOLREF(&arg(1)) = VARIANT_FALSE;
            }
          }
          break;
        default:
          break;  // downloads and the rest: the control's own handling
      }
    } catch (...) {
      // No error crosses back into the control.
    }
    // S_OK is returned for every event, whether it was handled or not.
    return S_OK;
  }

 private:
  LONG refs_ = 1;
  HWND container_;
  DWORD hostFlags_;
  BrowserEvents* events_;
  ExternalFactory external_;
};

// Each failing step returns early and leaves browser_ null. Created() is then false and the
// Browser methods do nothing. The container comes first because the site needs its handle.
IeBrowser::IeBrowser(HWND parent, DWORD hostFlags, BrowserEvents& events, ExternalFactory external) {
  RegisterContainerClass();
  container_ = ::CreateWindowExW(0, kContainerClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1, 1, parent,
                                 nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (!container_) return;
  // The site exists before the control is created, so the destructor releases it even when
  // CoCreateInstance fails.
  site_ = new Site(container_, hostFlags, events, std::move(external));
  if (FAILED(::CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                reinterpret_cast<void**>(ole_.put()))))
    return;
  ole_->SetClientSite(static_cast<IOleClientSite*>(site_));
  ::OleSetContainedObject(ole_.get(), TRUE);
  // A 1x1 placeholder; SetBounds gives the real size.
  RECT r{0, 0, 1, 1};
  if (FAILED(ole_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(site_), 0, container_, &r)))
    return;
  win::ComPtr<IWebBrowser2> browser;
  if (FAILED(ole_->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(browser.put())))) return;
  win::ComPtr<IConnectionPointContainer> points;
  if (SUCCEEDED(browser->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(points.put())))) {
    win::ComPtr<IConnectionPoint> point;
    // If Advise fails, eventsCookie_ stays 0: no events arrive and the destructor skips Unadvise.
    if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put())))
      point->Advise(static_cast<IDispatch*>(site_), &eventsCookie_);
  }
  // browser_ is set last, so only a fully activated control counts as created.
  browser_ = browser;
}

IeBrowser::~IeBrowser() {
  // Detaching first means no event reaches the window during teardown.
  if (site_) site_->Detach();
  // The event connection is removed while browser_ is still held.
  if (browser_ && eventsCookie_) {
    win::ComPtr<IConnectionPointContainer> points;
    if (SUCCEEDED(browser_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(points.put())))) {
      win::ComPtr<IConnectionPoint> point;
      if (SUCCEEDED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, point.put()))) point->Unadvise(eventsCookie_);
    }
  }
  browser_ = nullptr;
  if (ole_) {
    // The control is closed before its client site is cleared, which drops the control's own
    // references to the site.
    ole_->Close(OLECLOSE_NOSAVE);
    ole_->SetClientSite(nullptr);
    ole_ = nullptr;
  }
  // Drops the reference taken when the site was constructed. The site is deleted here unless the
  // control still holds it.
  if (site_) site_->Release();
  // The parent's destruction may already have destroyed this child window, hence the IsWindow
  // check.
  if (container_ && ::IsWindow(container_)) ::DestroyWindow(container_);
}

void IeBrowser::SetBounds(int x, int y, int width, int height) {
  if (!container_) return;
  ::MoveWindow(container_, x, y, width, height, TRUE);
  // The control's rectangles start at 0,0 because they are relative to the container, not to the
  // parent.
  if (!ole_) return;
  win::ComPtr<IOleInPlaceObject> inPlace;
  if (SUCCEEDED(ole_->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(inPlace.put())))) {
    RECT r{0, 0, width, height};
    inPlace->SetObjectRects(&r, &r);
  }
}

bool IeBrowser::Busy() const {
  VARIANT_BOOL busy = VARIANT_FALSE;
  // False when there is no control or get_Busy fails.
  return browser_ && SUCCEEDED(browser_->get_Busy(&busy)) && busy != VARIANT_FALSE;
}

win::ComPtr<IDispatch> IeBrowser::Application() const {
  win::ComPtr<IDispatch> app;
  if (browser_) browser_->get_Application(app.put());
  return app;
}

std::string IeBrowser::LocationURL() const {
  BSTR url = nullptr;
  if (!browser_ || FAILED(browser_->get_LocationURL(&url))) return {};
  return TakeBstr(url);
}

void IeBrowser::Navigate(const std::string& url) {
  if (!browser_) return;
  Bstr target(url);
  VARIANT empty;
  ::VariantInit(&empty);
  // The flags, target frame, post data and headers are all passed as empty VARIANTs. The result is
  // ignored.
  browser_->Navigate(target.get(), &empty, &empty, &empty, &empty);
}

void IeBrowser::Stop() {
  if (browser_) browser_->Stop();
}

// False when there is no control or the call fails, for example at the end of the history.
bool IeBrowser::GoBack() { return browser_ && SUCCEEDED(browser_->GoBack()); }
bool IeBrowser::GoForward() { return browser_ && SUCCEEDED(browser_->GoForward()); }
bool IeBrowser::Refresh() { return browser_ && SUCCEEDED(browser_->Refresh()); }

std::string IeBrowser::LocationName() {
  BSTR name = nullptr;
  if (!browser_ || FAILED(browser_->get_LocationName(&name))) return {};
  return TakeBstr(name);
}

std::vector<DocumentLink> IeBrowser::DocumentLinks() {
  std::vector<DocumentLink> links;
  win::ComPtr<IDispatch> document;
  // An empty list is returned when there is no control, no document, or no IHTMLDocument3
  // interface.
  if (!browser_ || FAILED(browser_->get_Document(document.put())) || !document) return links;
  win::ComPtr<IHTMLDocument3> doc3;
  if (FAILED(document->QueryInterface(IID_IHTMLDocument3, reinterpret_cast<void**>(doc3.put())))) return links;
  win::ComPtr<IHTMLElementCollection> anchors;
  BSTR tag = ::SysAllocString(L"a");
  const HRESULT hr = doc3->getElementsByTagName(tag, anchors.put());
  ::SysFreeString(tag);
  long count = 0;
  if (FAILED(hr) || !anchors || FAILED(anchors->get_length(&count))) return links;
  for (long i = 0; i < count; ++i) {
    VARIANT index, none;
    ::VariantInit(&index);
    ::VariantInit(&none);
    // Items are fetched by a VT_I4 index; the second argument stays VT_EMPTY.
    V_VT(&index) = VT_I4;
    V_I4(&index) = i;
    win::ComPtr<IDispatch> element;
    // Anchors that cannot be fetched are skipped, so the result can be shorter than `count`.
    if (FAILED(anchors->item(index, none, element.put())) || !element) continue;
    DocumentLink link;
    // A missing href becomes an empty string. fwidth and fheight stay nullopt when absent.
    link.href = PropertyText(element.get(), L"href").value_or("");
    link.fwidth = AttributeText(element.get(), L"fwidth");
    link.fheight = AttributeText(element.get(), L"fheight");
    links.push_back(std::move(link));
  }
  return links;
}

}  // namespace lf::client::win32
