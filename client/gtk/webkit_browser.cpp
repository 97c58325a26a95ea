/*
 * Wraps a WebKitGTK web view for one client window and carries the page's window.external calls to
 * ClientApp. Two user scripts are injected into every frame. The page-world one defines
 * window.external, checks the arguments and sends each call as an lfeduapp-call DOM event. The
 * bridge-world one forwards that call, with its frame's address, to the script message handler,
 * and it also reports subframe addresses and the top document's links. OnScriptMessage passes each
 * message through HandleMessage and HandleCall, and any error text goes back as the page promise's
 * rejection. View signals reach BrowserEvents: a committed load as NavigateComplete, a finished
 * load or new title as DocumentComplete, history changes as CommandStateChange, and window
 * requests as NewWindow.
 */
#include "webkit_browser.h"

#include <memory>
#include <string_view>

#include "client/bridge.h"
#include "client/client_app.h"
#include "client/texts.h"

namespace lf::client::gtk {

namespace {

// A JavaScript string literal of UTF-8 text: quotes, backslashes and line ends escaped.
std::string ScriptString(std::string_view text) {
  // For the text a"b the result is "a\"b" with its surrounding quotes; other bytes, UTF-8
  // included, are copied unchanged.
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

void Replace(std::string& text, std::string_view name, const std::string& value) {
  // The search resumes after the inserted value, so a value containing the name is not expanded
  // again. For "@A@ @A@" with value "x" the text becomes "x @A@", then the search from 1 finds
  // position 2 and gives "x x".
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
    text.replace(at, name.size(), value);
  }
}

// window.external in the page's own world. The argument checks are made here, before
// the call leaves the page, so that a wrong call throws in the calling script as the
// Windows control's dispatch does; the call itself goes to the bridge world by a DOM
// event (text is all that crosses between worlds) and its outcome comes back the same
// way: the method returns a promise that rejects with the program's error.
constexpr std::string_view kPageExternalScript = R"JS((function () {
  'use strict';
  var stringify = JSON.stringify, parse = JSON.parse, Event = CustomEvent;
  var pending = new Map();
  var nextId = 1;
  document.addEventListener('lfeduapp-reply', function (event) {
    var reply;
    try { reply = parse(event.detail); } catch (e) { return; }
    var call = reply && pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (reply.error) call.reject(new Error(reply.error)); else call.resolve();
  });
  function call(method, args, count, textOnly) {
    if (args.length !== count) throw new Error(@COUNT@);
    var values = [];
    for (var i = 0; i < args.length; i++) {
      if (typeof args[i] === 'string') values.push(args[i]);
      else if (textOnly) throw new TypeError(@KIND@);
      else values.push(null);
    }
    var id = nextId++;
    var promise = new Promise(function (resolve, reject) { pending.set(id, {resolve: resolve, reject: reject}); });
    document.dispatchEvent(new Event('lfeduapp-call', {detail: stringify({id: id, method: method, args: values})}));
    return promise;
  }
  var external = Object.freeze({
    GetLFApp: @APP@,
    CreateLFT: function () { return call('CreateLFT', arguments, @CREATE_COUNT@, @TEXT_ONLY@); },
    ShowHint: function () { return call('ShowHint', arguments, @HINT_COUNT@, false); }
  });
  try {
    Object.defineProperty(window, 'external', {value: external, enumerable: true});
  } catch (e) {
    window.external = external;
  }
})();)JS";

// The bridge world: reports each frame's address, the top document's links (on load,
// when they change and before a click can ask for a new window) and passes calls of
// window.external on with the calling frame's real address.
constexpr std::string_view kBridgeWorldScript = R"JS((function () {
  'use strict';
  var handler = window.webkit.messageHandlers[@HANDLER@];
  var isTop = window === window.top;
  if (!isTop) handler.postMessage({kind: 'frame', address: location.href});
  document.addEventListener('lfeduapp-call', function (event) {
    var request;
    try { request = JSON.parse(event.detail); } catch (e) { return; }
    if (!request || typeof request.id !== 'number' || !Array.isArray(request.args)) return;
    var args = request.args.map(function (a) { return typeof a === 'string' ? a : null; });
    handler.postMessage({kind: 'call', method: String(request.method), args: args, address: location.href})
      .then(function (error) { return error; }, function (e) { return String(e && e.message || e); })
      .then(function (error) {
        var detail = JSON.stringify({id: request.id, error: error || ''});
        document.dispatchEvent(new CustomEvent('lfeduapp-reply', {detail: detail}));
      });
  });
  if (!isTop) return;
  function reportLinks() {
    var links = Array.prototype.map.call(document.getElementsByTagName('a'), function (a) {
      return {href: a.href, fwidth: a.getAttribute('fwidth'), fheight: a.getAttribute('fheight')};
    });
    handler.postMessage({kind: 'links', links: links});
  }
  var queued = false;
  function queueReport() {
    if (queued) return;
    queued = true;
    Promise.resolve().then(function () { queued = false; reportLinks(); });
  }
  document.addEventListener('DOMContentLoaded', function () {
    reportLinks();
    new MutationObserver(queueReport).observe(document, {subtree: true, childList: true, attributes: true,
                                                         attributeFilter: ['href', 'fwidth', 'fheight']});
  });
  document.addEventListener('mousedown', reportLinks, true);
  document.addEventListener('keydown', reportLinks, true);
})();)JS";

// Owns one reference of a JavaScriptCore value.
struct ValueRef {
  // Takes over a reference the caller already owns, and may hold null; copying is deleted, so
  // returning one by value relies on C++17 guaranteed elision.
  explicit ValueRef(JSCValue* v) : value(v) {}
  ~ValueRef() {
    if (value) g_object_unref(value);
  }
  ValueRef(const ValueRef&) = delete;
  ValueRef& operator=(const ValueRef&) = delete;
  JSCValue* value;
};

ValueRef Property(JSCValue* object, const char* name) {
  // A non-object yields a null holder, so chained lookups on a malformed message end in empty text
  // instead of failing.
  return ValueRef(jsc_value_is_object(object) ? jsc_value_object_get_property(object, name) : nullptr);
}

bool IsText(JSCValue* value) { return value && jsc_value_is_string(value); }

std::string Text(JSCValue* value) {
  // Numbers, null and undefined all read as empty text; the string jsc returns is newly allocated
  // and freed by g_free.
  if (!IsText(value)) return {};
  const std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(value), g_free);
  return text ? std::string(text.get()) : std::string();
}

// The temporary holder lives until the end of the full expression, so the value is read before its
// reference is dropped.
std::string TextProperty(JSCValue* object, const char* name) { return Text(Property(object, name).value); }

// The elements of an array, by index; nothing for what is not an array.
template <typename Each>
void ForEachElement(JSCValue* array, Each each) {
  if (!array || !jsc_value_is_array(array)) return;
  const ValueRef length(jsc_value_object_get_property(array, "length"));
  // A missing or non-numeric length, or a negative one, gives no iterations.
  const int count = length.value && jsc_value_is_number(length.value) ? jsc_value_to_int32(length.value) : 0;
  for (int i = 0; i < count; ++i) {
    // Each element is released after its callback, so the callback must not keep the pointer.
    const ValueRef element(jsc_value_object_get_property_at_index(array, static_cast<guint>(i)));
    each(element.value);
  }
}

}  // namespace

std::string PageExternalScript(bool textOnly) {
  // The texts become quoted script literals and the counts become bare digits; textOnly decides
  // whether a non-string argument throws a TypeError in the page or crosses as null.
  std::string script(kPageExternalScript);
  Replace(script, "@TEXT_ONLY@", textOnly ? "true" : "false");
  Replace(script, "@COUNT@", ScriptString(texts::kBridgeArgumentCount));
  Replace(script, "@KIND@", ScriptString(texts::kBridgeNotText));
  Replace(script, "@APP@", ScriptString(kGetLFAppValue));
  Replace(script, "@CREATE_COUNT@", std::to_string(kCreateLFTArgumentCount));
  Replace(script, "@HINT_COUNT@", std::to_string(kShowHintArgumentCount));
  return script;
}

std::string BridgeWorldScript() {
  std::string script(kBridgeWorldScript);
  // The handler name becomes the string literal the bridge script uses to index
  // window.webkit.messageHandlers.
  Replace(script, "@HANDLER@", ScriptString(kBridgeHandler));
  return script;
}

WebKitBrowser::WebKitBrowser(ClientApp& app, BrowserEvents& events)
    : app_(app), events_(events), content_(webkit_user_content_manager_new()) {
  // Registered in the bridge world only: the page's own scripts cannot post to it.
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kBridgeHandler, kBridgeWorld);
  // The signal's detail selects messages by handler name, so it has to stay equal to
  // kBridgeHandler's text.
  g_signal_connect(content_, "script-message-with-reply-received::lfeduapp", G_CALLBACK(OnScriptMessage), this);

  WebKitSettings* settings = webkit_settings_new();
  // The platform opens its course windows from script, as the Windows control allows.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_, "settings", settings, nullptr));
  g_object_unref(settings);
  // The view starts with a floating reference; sinking it gives this object ownership, which the
  // destructor balances after destroying the widget.
  g_object_ref_sink(view_);

  g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(OnTitleChanged), this);
  g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(OnContextMenu), this);
  g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed", G_CALLBACK(OnHistoryChanged), this);
}

// Every handler that carries this object as its data is removed from all three emitters, so no
// callback reaches a browser that is being destroyed.
void WebKitBrowser::Disconnect() {
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
}

WebKitBrowser::~WebKitBrowser() {
  // Disconnecting first keeps signals raised while the view is torn down from calling back into
  // this object.
  Disconnect();
  webkit_user_content_manager_unregister_script_message_handler_in_world(content_, kBridgeHandler, kBridgeWorld);
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
  g_object_unref(content_);
}

void WebKitBrowser::InstallScripts() {
  if (scriptsInstalled_) return;
  scriptsInstalled_ = true;
  // Runs once per browser, on its first Navigate, so the scripts are in place before any page
  // loads; WhiteboardExe is read only at that moment, and a later change does not reach this
  // browser's scripts.
  const std::string page = PageExternalScript(!app_.State().WhiteboardExe.empty());
  const std::string bridge = BridgeWorldScript();
  WebKitUserScript* pageScript = webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* bridgeScript =
      webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, pageScript);
  webkit_user_content_manager_add_script(content_, bridgeScript);
  // The content manager keeps its own reference, so the local ones are released here.
  webkit_user_script_unref(pageScript);
  webkit_user_script_unref(bridgeScript);
}

void WebKitBrowser::Navigate(const std::string& url) {
  InstallScripts();
  webkit_web_view_load_uri(view_, url.c_str());
}

void WebKitBrowser::Stop() { webkit_web_view_stop_loading(view_); }

bool WebKitBrowser::GoBack() {
  // Returns false without navigating when there is no history entry to go to.
  if (!webkit_web_view_can_go_back(view_)) return false;
  webkit_web_view_go_back(view_);
  return true;
}

bool WebKitBrowser::GoForward() {
  if (!webkit_web_view_can_go_forward(view_)) return false;
  webkit_web_view_go_forward(view_);
  return true;
}

bool WebKitBrowser::Refresh() {
  webkit_web_view_reload(view_);
  return true;
}

std::string WebKitBrowser::LocationName() {
  // The title, or the address for a page without one, as the Windows control answers.
  const char* title = webkit_web_view_get_title(view_);
  // An empty title counts as no title.
  if (title && *title) return title;
  const char* uri = webkit_web_view_get_uri(view_);
  return uri ? uri : "";
}

// Returns a copy of the latest report, which is empty between a committed load and the bridge
// script's first links message.
std::vector<DocumentLink> WebKitBrowser::DocumentLinks() { return links_; }

void WebKitBrowser::OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, WebKitBrowser* self) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    // Started and redirected loads are ignored; the address is known only at commit.
    self->links_.clear();  // the reports so far described the document that went away
    const char* uri = webkit_web_view_get_uri(view);
    self->events_.NavigateComplete(uri ? uri : "");
  } else if (event == WEBKIT_LOAD_FINISHED) {
    self->events_.DocumentComplete();
  }
}

// A title that arrives after the load has finished is still reported, as another DocumentComplete.
void WebKitBrowser::OnTitleChanged(WebKitWebView*, GParamSpec*, WebKitBrowser* self) { self->events_.DocumentComplete(); }

void WebKitBrowser::OnHistoryChanged(WebKitBackForwardList*, gpointer, gpointer, WebKitBrowser* self) {
  const bool back = webkit_web_view_can_go_back(self->view_) != FALSE;
  const bool forward = webkit_web_view_can_go_forward(self->view_) != FALSE;
  // Events go out only on a change: after leaving the first page, back turns true and exactly one
  // CSC_NAVIGATEBACK event carries true.
  if (back != self->canGoBack_) {
    self->canGoBack_ = back;
    self->events_.CommandStateChange(CSC_NAVIGATEBACK, back);
  }
  if (forward != self->canGoForward_) {
    self->canGoForward_ = forward;
    self->events_.CommandStateChange(CSC_NAVIGATEFORWARD, forward);
  }
}

GtkWidget* WebKitBrowser::OnCreate(WebKitWebView* view, WebKitNavigationAction* action, WebKitBrowser* self) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  const std::string url = uri ? uri : "";
  // NewWindow returns the client window that took the address, or null when none did.
  if (self->events_.NewWindow(url) == nullptr) {
    // No client window takes it: the user's own browser opens web addresses.
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) {
      GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
      gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, url.c_str(),
                             GDK_CURRENT_TIME, nullptr);
    }
  }
  // The client's window has loaded the address itself; WebKit opens no window of its own.
  return nullptr;
}

gboolean WebKitBrowser::OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                      WebKitBrowser*) {
  return TRUE;  // the client's windows show no context menu
}

gboolean WebKitBrowser::OnScriptMessage(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                        WebKitBrowser* self) {
  // The reply may run a modal message box first; the page waits for its promise.
  const std::string error = self->HandleMessage(message);
  // An empty string means success; the bridge script turns any other text into the page promise's
  // rejection.
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(message), error.c_str());
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  // TRUE tells WebKit that this handler has answered the reply.
  return TRUE;
}

std::string WebKitBrowser::HandleMessage(JSCValue* message) {
  const std::string kind = TextProperty(message, "kind");
  // Subframe addresses arrive as NavigateComplete, so the window sees every frame's location and
  // not just the top one.
  if (kind == "frame") {
    events_.NavigateComplete(TextProperty(message, "address"));
  } else if (kind == "links") {
    std::vector<DocumentLink> links;
    ForEachElement(Property(message, "links").value, [&](JSCValue* element) {
      // fwidth and fheight stay empty when the attribute is absent, because getAttribute then
      // gives null rather than text.
      DocumentLink link{TextProperty(element, "href"), {}, {}};
      const ValueRef fwidth = Property(element, "fwidth");
      const ValueRef fheight = Property(element, "fheight");
      if (IsText(fwidth.value)) link.fwidth = Text(fwidth.value);
      if (IsText(fheight.value)) link.fheight = Text(fheight.value);
      links.push_back(std::move(link));
    });
    // Only the top document sends links, and each report replaces the whole list.
    links_ = std::move(links);
  } else if (kind == "call") {
    return HandleCall(message);
  }
  // Unknown kinds are ignored and count as success.
  return {};
}

std::string WebKitBrowser::HandleCall(JSCValue* message) {
  std::vector<BridgeValue> args;
  ForEachElement(Property(message, "args").value, [&](JSCValue* element) {
    // Non-string arguments become Other, so argument positions are kept for the core's own checks.
    args.push_back(IsText(element) ? BridgeValue::Text(Text(element)) : BridgeValue::Other());
  });
  const std::string method = TextProperty(message, "method");
  BridgeResult result;
  if (method == "CreateLFT") {
    // The address is the frame location read in the bridge world, not a value the page supplies.
    result = app_.CreateLFT(TextProperty(message, "address"), args);
  } else if (method == "ShowHint") {
    result = app_.ShowHint(args);
  } else {
    // The page's promise rejects with an Error carrying this text.
    result = BridgeResult::Error("unknown method");
  }
  return result.ok ? std::string() : result.error;
}

}  // namespace lf::client::gtk
