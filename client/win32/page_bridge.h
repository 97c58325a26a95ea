// The page bridge: TTLFAppToIe, the automation object page script reaches as
// window.external, with its IDispatch driven by the type library the program carries;
// its class object for COM; and the COM server's registration switches.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <memory>
#include <string>

namespace lf::client {
class ClientApp;
}

namespace lf::client::win32 {

// Where a bridge object's calls come from: the address of the document of the browser
// that asked for it, read at call time (empty once that browser is gone).
using CallerAddress = std::function<std::string()>;

// The client whose rules the bridge objects follow; set once the client exists.
void SetBridgeClient(ClientApp* app);

// A new bridge object (a counted IDispatch reference), or null when the type library
// cannot be loaded.
IDispatch* NewPageBridge(CallerAddress caller);

// The class object, registered with COM (apartment model, multiple use) for the life of
// the process. Objects COM makes for other programs act as the platform's own pages.
class BridgeClassObject {
 public:
  BridgeClassObject();
  ~BridgeClassObject();
  BridgeClassObject(const BridgeClassObject&) = delete;
  BridgeClassObject& operator=(const BridgeClassObject&) = delete;

 private:
  DWORD cookie_ = 0;
};

// The COM server's command-line switches.
enum class ServerSwitch { None, RegServer, UnregServer, RegServerPerUser, UnregServerPerUser, Automation, Embedding };
ServerSwitch ParseServerSwitch(const wchar_t* commandLine);
// Registers or removes the type library and the class (as a local server, ProgID
// "LFeduApp.TLFAppToIe"), machine-wide or for the current user; an empty text on
// success, else what failed.
std::string RunRegistration(ServerSwitch which);

}  // namespace lf::client::win32
