/*
 * Exposes the client to page script as an automation object, and registers that object's class
 * with COM as a local server. The object's IDispatch is served from the type library embedded in
 * the program's own file. Script calls reach TTLFAppToIe through Invoke, which hands them to the
 * type information. Its methods turn each VARIANT into a BridgeValue and pass them to the client
 * set by SetBridgeClient; a failed result becomes error information plus E_FAIL. BridgeFactory
 * makes such objects for other programs, whose caller address is the client's home URL, and
 * RunRegistration writes or removes the keys for the switches ParseServerSwitch finds.
 */
#include "page_bridge.h"

#include <oleauto.h>
#include <shellapi.h>

#include <array>
#include <vector>

#include "client/client_app.h"
#include "common/text.h"
#include "common/win32.h"
#include "lfeduapp_h.h"

namespace lf::client::win32 {

namespace {

// {1b0f66f1-8903-4546-ac19-4479628754fe}: the type library's LIBID.
constexpr GUID kLibId{0x1b0f66f1, 0x8903, 0x4546, {0xac, 0x19, 0x44, 0x79, 0x62, 0x87, 0x54, 0xfe}};
constexpr wchar_t kProgId[] = L"LFeduApp.TLFAppToIe";
constexpr wchar_t kClassDescription[] = L"TLFAppToIe Object";

// Set by SetBridgeClient. While it is null, CreateLFT and ShowHint return E_UNEXPECTED, and
// factory-made objects report an empty caller address.
ClientApp* g_client = nullptr;

// GetModuleFileNameW truncates a path that does not fit and returns the buffer size, so n equal to
// the size means grow and retry. For example, a 300-character path first fills all 260 slots, then
// fits in 520.
std::wstring ProgramFile() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// REGKIND_NONE loads the library from the executable without writing the registry. On failure the
// pointer stays empty, and callers treat an empty pointer as failure.
win::ComPtr<ITypeLib> LoadOwnTypeLib() {
  win::ComPtr<ITypeLib> lib;
  ::LoadTypeLibEx(ProgramFile().c_str(), REGKIND_NONE, lib.put());
  return lib;
}

// The interface's type information, loaded once from the program's own file.
ITypeInfo* BridgeTypeInfo() {
  // The lambda runs once, on the first call. A failure is cached as null too, so every later call
  // sees the library as missing without retrying.
  static ITypeInfo* const info = []() -> ITypeInfo* {
    const auto lib = LoadOwnTypeLib();
    ITypeInfo* found = nullptr;
    if (lib) lib->GetTypeInfoOfGuid(__uuidof(ITLFAppToIe), &found);
    return found;  // kept for the life of the process
  }();
  return info;
}

// 40 characters hold the 38-character braced form plus its terminator.
std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

// An argument as the script passed it: a text, or anything else.
BridgeValue ArgumentOf(const VARIANT& v) {
  // A null BSTR is COM's empty string, so it becomes empty text rather than Other. SysStringLen
  // keeps any embedded nulls in the length.
  if (V_VT(&v) == VT_BSTR) {
    const BSTR s = V_BSTR(&v);
    return BridgeValue::Text(s ? Narrow(std::wstring_view(s, ::SysStringLen(s))) : std::string());
  }
  return BridgeValue::Other();
}

// A failing call: the message travels as error information, so the script sees an
// exception with it.
HRESULT Fail(const std::string& message) {
  win::ComPtr<ICreateErrorInfo> create;
  // If CreateErrorInfo fails, the caller still gets E_FAIL, but without a message.
  if (SUCCEEDED(::CreateErrorInfo(create.put()))) {
    const std::wstring text = Widen(message);
    create->SetGUID(__uuidof(ITLFAppToIe));
    create->SetSource(const_cast<LPOLESTR>(kProgId));
    create->SetDescription(const_cast<LPOLESTR>(text.c_str()));
    // SetErrorInfo attaches the message to this thread. Because InterfaceSupportsErrorInfo answers
    // S_OK for ITLFAppToIe, ITypeInfo::Invoke turns it into the EXCEPINFO the script sees.
    const auto info = create.As<IErrorInfo>();
    ::SetErrorInfo(0, info.get());
  }
  return E_FAIL;
}

// An ok result gives S_OK; otherwise its error text is raised through Fail.
HRESULT Outcome(const BridgeResult& result) { return result.ok ? S_OK : Fail(result.error); }

// Starts at one reference, owned by whoever created it. IUnknown and IDispatch both answer with
// the ITLFAppToIe base, so identity comparisons see one pointer.
class TTLFAppToIe final : public ITLFAppToIe, public ISupportErrorInfo {
 public:
  explicit TTLFAppToIe(CallerAddress caller) : caller_(std::move(caller)) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(ITLFAppToIe))
      *out = static_cast<ITLFAppToIe*>(this);
    else if (iid == IID_ISupportErrorInfo)
      *out = static_cast<ISupportErrorInfo*>(this);
    else
      return E_NOINTERFACE;
    // Each successful query adds a reference that the caller must release.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = ::InterlockedDecrement(&refs_);
    // The last Release deletes the object, including the caller function it holds.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch through the type information: names looked up without regard to case,
  // the argument count checked, every VARIANT passed on as the script gave it.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Only one type info exists, at index 0.
    if (index != 0) return DISP_E_BADINDEX;
    ITypeInfo* info = BridgeTypeInfo();
    if (!info) return E_UNEXPECTED;
    // This reference is for the caller; the cached one is never released.
    info->AddRef();
    *out = info;
    return S_OK;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    ITypeInfo* info = BridgeTypeInfo();
    // DispGetIDsOfNames ignores case, so getlfapp and GetLFApp resolve to the same member.
    return info ? ::DispGetIDsOfNames(info, names, count, ids) : E_UNEXPECTED;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                      UINT* argError) override {
    ITypeInfo* info = BridgeTypeInfo();
    if (!info) return E_UNEXPECTED;
    ::SetErrorInfo(0, nullptr);
    // The type information checks the argument count and types, then calls the matching vtable
    // method on this object.
    return info->Invoke(static_cast<ITLFAppToIe*>(this), id, flags, params, result, exception, argError);
  }

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID iid) override {
    return iid == __uuidof(ITLFAppToIe) ? S_OK : S_FALSE;
  }

  // ITLFAppToIe
  STDMETHODIMP get_GetLFApp(VARIANT* value) override {
    if (!value) return E_POINTER;
    ::VariantClear(value);
    V_VT(value) = VT_BSTR;
    // The new BSTR belongs to the caller. VariantClear above freed whatever the out value held
    // before.
    V_BSTR(value) = ::SysAllocString(Widen(ClientApp::GetLFApp()).c_str());
    return S_OK;
  }
  STDMETHODIMP CreateLFT(VARIANT crs_id, VARIANT crs_name, VARIANT crs_classify, VARIANT crs_username,
                         VARIANT crs_knowid, VARIANT crs_url) override {
    if (!g_client) return E_UNEXPECTED;
    // All six VARIANTs are converted before the client is called; the client decides what a
    // non-text argument means.
    const std::array<BridgeValue, 6> args{ArgumentOf(crs_id),       ArgumentOf(crs_name),
                                          ArgumentOf(crs_classify), ArgumentOf(crs_username),
                                          ArgumentOf(crs_knowid),   ArgumentOf(crs_url)};
    try {
      // The caller address is read at each call, not when the object was made. An empty function
      // gives empty text.
      return Outcome(g_client->CreateLFT(caller_ ? caller_() : std::string(), args));
    } catch (const std::exception& e) {
      // C++ exceptions must not cross the COM boundary, so they are reported as error information
      // like a failed result.
      return Fail(e.what());
    }
  }
  STDMETHODIMP ShowHint(VARIANT hint_tilte, VARIANT hint_content) override {
    if (!g_client) return E_UNEXPECTED;
    // The same path as CreateLFT, but without a caller address.
    const std::array<BridgeValue, 2> args{ArgumentOf(hint_tilte), ArgumentOf(hint_content)};
    try {
      return Outcome(g_client->ShowHint(args));
    } catch (const std::exception& e) {
      return Fail(e.what());
    }
  }

 private:
  LONG refs_ = 1;
  CallerAddress caller_;
};

// The class object. Objects it makes never keep the program running: LockServer and
// the objects themselves count nothing.
class BridgeFactory final : public IClassFactory {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // No AddRef here, matching the fixed counts below.
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    return S_OK;
  }
  // g_factory has static storage, so the counts are constant and Release never deletes it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // a static object
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // A program of the same user could write the value and start the whiteboard
    // itself, so its objects act as the platform's own pages do.
    IDispatch* bridge = NewPageBridge([] { return g_client ? g_client->HomeURL() : std::string(); });
    if (!bridge) return E_UNEXPECTED;
    // QueryInterface adds the caller's reference, and Release then drops the one NewPageBridge
    // returned. If the query fails, that Release frees the object.
    const HRESULT hr = bridge->QueryInterface(iid, out);
    bridge->Release();
    return hr;
  }
  // Locks are ignored, so the class object never keeps the process alive.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

BridgeFactory g_factory;

// ---- Registration -------------------------------------------------------------------

bool SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  // Creates the key if needed and writes a REG_SZ. The size counts the terminating null, so "abc"
  // is 8 bytes.
  win::RegKey k;
  if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, k.put(), nullptr) != ERROR_SUCCESS)
    return false;
  return ::RegSetValueExW(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool DeleteTree(HKEY root, const std::wstring& key) {
  const LSTATUS status = ::RegDeleteTreeW(root, key.c_str());
  // A missing key counts as success, so removing twice succeeds. The later RegDeleteKeyW removes
  // the key if it remains, and its result is ignored.
  if (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) {
    ::RegDeleteKeyW(root, key.c_str());
    return true;
  }
  return false;
}

// The per-user type library calls, looked up at run time (older headers lack them).
HRESULT RegisterLibForUser(ITypeLib* lib, wchar_t* path) {
  using Fn = HRESULT(WINAPI*)(ITypeLib*, OLECHAR*, OLECHAR*);
  const auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"oleaut32.dll"), "RegisterTypeLibForUser")));
  // If oleaut32 lacks the per-user entry point, registration falls back to the machine-wide call.
  return fn ? fn(lib, path, nullptr) : ::RegisterTypeLib(lib, path, nullptr);
}

HRESULT UnregisterLibForUser(SYSKIND sys) {
  using Fn = HRESULT(WINAPI*)(REFGUID, WORD, WORD, LCID, SYSKIND);
  const auto fn = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"oleaut32.dll"), "UnRegisterTypeLibForUser")));
  // The same fallback for removal. The version and locale here must match the library's
  // registration, or removal finds nothing.
  return fn ? fn(kLibId, 1, 0, 0x0409, sys) : ::UnRegisterTypeLib(kLibId, 1, 0, 0x0409, sys);
}

}  // namespace

void SetBridgeClient(ClientApp* app) { g_client = app; }

IDispatch* NewPageBridge(CallerAddress caller) {
  // Without type information Invoke has nothing to dispatch through, so no object is made.
  if (!BridgeTypeInfo()) return nullptr;
  return static_cast<ITLFAppToIe*>(new TTLFAppToIe(std::move(caller)));
}

// Registers the static factory for local-server activation with multiple use. The destructor
// revokes only a nonzero cookie.
BridgeClassObject::BridgeClassObject() {
  ::CoRegisterClassObject(__uuidof(TLFAppToIe), &g_factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
}

BridgeClassObject::~BridgeClassObject() {
  if (cookie_) ::CoRevokeClassObject(cookie_);
}

ServerSwitch ParseServerSwitch(const wchar_t* commandLine) {
  int count = 0;
  LPWSTR* args = ::CommandLineToArgvW(commandLine, &count);
  if (!args) return ServerSwitch::None;
  ServerSwitch found = ServerSwitch::None;
  // Skips the program name. The first argument that starts with / or - and names a known switch
  // wins, compared without case, so "-regserver" gives RegServer. Unknown switches and a lone "/"
  // are passed over.
  for (int i = 1; i < count && found == ServerSwitch::None; ++i) {
    const std::wstring_view arg = args[i];
    if (arg.size() < 2 || (arg[0] != L'/' && arg[0] != L'-')) continue;
    const std::string name = AsciiUpper(Narrow(arg.substr(1)));
    if (name == "REGSERVER") found = ServerSwitch::RegServer;
    else if (name == "UNREGSERVER") found = ServerSwitch::UnregServer;
    else if (name == "REGSERVERPERUSER") found = ServerSwitch::RegServerPerUser;
    else if (name == "UNREGSERVERPERUSER") found = ServerSwitch::UnregServerPerUser;
    else if (name == "AUTOMATION") found = ServerSwitch::Automation;
    else if (name == "EMBEDDING") found = ServerSwitch::Embedding;
  }
  ::LocalFree(args);
  return found;
}

std::string RunRegistration(ServerSwitch which) {
  const bool perUser = which == ServerSwitch::RegServerPerUser || which == ServerSwitch::UnregServerPerUser;
  // add is true only for the two register switches; every other value, None included, takes the
  // removal path.
  const bool add = which == ServerSwitch::RegServer || which == ServerSwitch::RegServerPerUser;
  const HKEY root = perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  const std::wstring classes = L"Software\\Classes\\";
  const std::wstring clsidKey = classes + L"CLSID\\" + GuidText(__uuidof(TLFAppToIe));
  const std::wstring progIdKey = classes + kProgId;
  // The type library is registered under the bitness of this build.
  const SYSKIND sys = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
  if (!add) {
    // && short-circuits, so the ProgID key is left alone when removing the CLSID key fails.
    bool ok = DeleteTree(root, clsidKey) && DeleteTree(root, progIdKey);
    const HRESULT hr = perUser ? UnregisterLibForUser(sys)
                               : ::UnRegisterTypeLib(kLibId, 1, 0, 0x0409, sys);
    // A library that is not registered, or a registry that cannot be reached, is not counted as a
    // failure, so a second removal still reports success.
    ok = ok && (SUCCEEDED(hr) || hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_LIBNOTREGISTERED);
    return ok ? std::string() : "cannot remove the registration";
  }
  const std::wstring exe = ProgramFile();
  const auto lib = LoadOwnTypeLib();
  if (!lib) return "cannot load the type library";
  // A writable copy, because the registration calls take a non-const path.
  std::wstring path = exe;
  const HRESULT hr = perUser ? RegisterLibForUser(lib.get(), path.data())
                             : ::RegisterTypeLib(lib.get(), path.data(), nullptr);
  if (FAILED(hr)) return "cannot register the type library";
  // Writes stop at the first failure. The LocalServer32 path is quoted so that a folder with
  // spaces still starts the right program.
  const bool ok = SetValue(root, clsidKey, nullptr, kClassDescription) &&
                  SetValue(root, clsidKey + L"\\LocalServer32", nullptr, L"\"" + exe + L"\"") &&
                  SetValue(root, clsidKey + L"\\ProgID", nullptr, kProgId) &&
                  SetValue(root, clsidKey + L"\\TypeLib", nullptr, GuidText(kLibId)) &&
                  SetValue(root, clsidKey + L"\\Version", nullptr, L"1.0") &&
                  SetValue(root, progIdKey, nullptr, kClassDescription) &&
                  SetValue(root, progIdKey + L"\\CLSID", nullptr, GuidText(__uuidof(TLFAppToIe)));
  return ok ? std::string() : "cannot write the class registration";
}

}  // namespace lf::client::win32
