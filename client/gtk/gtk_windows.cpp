/*
 * A GTK front end for the client core's windows. GtkHost creates and owns the login, main and
 * popup views, each built on GtkClientWindow, which owns a toplevel window, a vertical content box
 * and the browser. Core windows drive these views, and GTK signals come back to core handlers
 * through static callbacks that receive the view as user data. The host keeps a stack of modal
 * views, each with its own nested main loop: TopWindow parents new dialogs on the newest one, and
 * Terminate quits every loop. Popups are removed from the host in an idle callback, and the
 * settings, share and message dialogs run through gtk_dialog_run.
 */
#include "gtk_windows.h"

#include <gdk/gdkx.h>

#include <algorithm>

#include "client/design.h"
#include "client/settings_dialog.h"
#include "client/texts.h"

namespace lf::client::gtk {

namespace {

// A header-bar button with a themed icon, or the text when the theme lacks the icon.
GtkWidget* IconButton(const char* icon, std::string_view text, std::string_view hint) {
  // When the icon theme lacks the named icon, the button shows the text instead, so a button never
  // appears empty.
  GtkWidget* button = gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), icon)
                          ? gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON)
                          : gtk_button_new_with_label(std::string(text).c_str());
  gtk_widget_set_tooltip_text(button, std::string(hint).c_str());
  // Without focus, a click on the button does not take keyboard focus away from the web view.
  gtk_widget_set_can_focus(button, FALSE);
  return button;
}

GtkWidget* NewHeaderBar(std::string_view title) {
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), std::string(title).c_str());
  return header;
}

// The three concrete view types are tried in turn. Any other view gives nullptr, which ShowModal
// treats as nothing to show and ShowMessage as no parent.
GtkWindow* WindowOf(WindowView& view) {
  if (auto* login = dynamic_cast<GtkLoginView*>(&view)) return login->Window();
  if (auto* popup = dynamic_cast<GtkPopupView*>(&view)) return popup->Window();
  if (auto* main = dynamic_cast<GtkMainView*>(&view)) return main->Window();
  return nullptr;
}

// The CSS of the main window's hint balloon.
constexpr const char* kBalloonCss =
    ".lf-balloon { background: #fffbe6; border: 1px solid #c9a227; border-radius: 6px; padding: 8px 12px; }"
    ".lf-balloon-title { font-weight: bold; }";

}  // namespace

// ---- Every client window ----------------------------------------------------------------

template <typename View>
GtkClientWindow<View>::GtkClientWindow(GtkHost& host, ClientApp& app)
    : host_(host),
      app_(app),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      content_(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)),
      browser_(app, *this) {
  // This reference, dropped in the destructor after gtk_widget_destroy, keeps window_ a valid
  // pointer for the view's whole life.
  g_object_ref_sink(window_);
  gtk_container_add(GTK_CONTAINER(window_), content_);
  // OnDelete receives this as user data; the destructor removes the handler by that same data.
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
}

template <typename View>
GtkClientWindow<View>::~GtkClientWindow() {
  // The browser is disconnected first so no page callback reaches a half-destroyed view. Then the
  // handlers bound to this are removed, the window is destroyed and the extra reference is
  // dropped.
  browser_.Disconnect();
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
  g_object_unref(window_);
}

template <typename View>
gboolean GtkClientWindow<View>::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkClientWindow*>(self)->OnCloseBox();
  // Returning TRUE stops GTK's default handling, which would destroy the window.
  return TRUE;  // the window's fate is the client's decision, not GTK's
}

// The template's members are defined in this file, so the three window kinds are instantiated here
// explicitly.
template class GtkClientWindow<LoginView>;
template class GtkClientWindow<MainView>;
template class GtkClientWindow<PopupView>;

// ---- Login window ---------------------------------------------------------------------------

GtkLoginView::GtkLoginView(GtkHost& host, ClientApp& app, LoginWindow& window)
    : GtkClientWindow(host, app), core_(window), header_(NewHeaderBar(texts::kLoginTitleText)) {
  gtk_window_set_title(Window(), std::string(texts::kLoginCaption).c_str());
  GtkWidget* settings = IconButton("emblem-system-symbolic", texts::kSettingsButtonHint, texts::kSettingsButtonHint);
  g_signal_connect(settings, "clicked", G_CALLBACK(OnSettings), this);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(header_), settings);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header_), ":close");  // only the close box
  gtk_window_set_titlebar(Window(), header_);
  GtkWidget* web = browser_.Widget();
  // The size request fixes the web area at the design's login client size, and with resizing
  // turned off the window keeps that size.
  gtk_widget_set_size_request(web, design::kLoginClient.width, design::kLoginClient.height);
  gtk_box_pack_start(GTK_BOX(content_), web, TRUE, TRUE, 0);
  gtk_window_set_resizable(Window(), FALSE);
  gtk_window_set_position(Window(), GTK_WIN_POS_CENTER);
  // Only the content and header are shown; the window itself appears when ShowModal calls Show.
  gtk_widget_show_all(content_);
  gtk_widget_show_all(header_);
}

// Close runs once, guarded by core_.Closed(). EndModal quits the nested loop that ShowModal is
// running, so ShowModal returns to its caller.
void GtkLoginView::Close() {
  if (core_.Closed()) return;
  core_.FormClose();
  Hide();
  host_.EndModal(*this);
}

void GtkLoginView::SetTitleText(const std::string& text) {
  gtk_header_bar_set_title(GTK_HEADER_BAR(header_), text.c_str());
}

// The settings button maps to the core's handler for its first title-bar item.
void GtkLoginView::OnSettings(GtkButton*, gpointer self) { static_cast<GtkLoginView*>(self)->core_.sTitleBar1Items0Click(); }

// ---- Main window ------------------------------------------------------------------------------

GtkMainView::GtkMainView(GtkHost& host, ClientApp& app) : GtkClientWindow(host, app) {
  gtk_window_set_title(Window(), std::string(texts::kMainCaption).c_str());
  // This is only a default size; ShowMaximised sets the final size.
  gtk_window_set_default_size(Window(), design::kMainClient.width, design::kMainClient.height);

  // The hint balloon lies over the page's lower right corner.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), browser_.Widget());
  balloon_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  balloonTitle_ = gtk_label_new("");
  balloonText_ = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(balloonText_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(balloonText_), 40);
  gtk_label_set_xalign(GTK_LABEL(balloonTitle_), 0);
  gtk_label_set_xalign(GTK_LABEL(balloonText_), 0);
  gtk_box_pack_start(GTK_BOX(balloon_), balloonTitle_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(balloon_), balloonText_, FALSE, FALSE, 0);
  gtk_widget_set_halign(balloon_, GTK_ALIGN_END);
  gtk_widget_set_valign(balloon_, GTK_ALIGN_END);
  gtk_widget_set_margin_end(balloon_, 16);
  gtk_widget_set_margin_bottom(balloon_, 16);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kBalloonCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(balloon_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_provider(gtk_widget_get_style_context(balloonTitle_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // Each style context holds its own reference to the provider, so dropping this one leaves the
  // CSS in effect.
  g_object_unref(css);
  gtk_style_context_add_class(gtk_widget_get_style_context(balloon_), "lf-balloon");
  gtk_style_context_add_class(gtk_widget_get_style_context(balloonTitle_), "lf-balloon-title");
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), balloon_);
  gtk_box_pack_start(GTK_BOX(content_), overlay, TRUE, TRUE, 0);
  gtk_widget_show_all(content_);
  // gtk_widget_show_all above also showed the balloon, so it is hidden again until ShowHintBalloon
  // is called.
  gtk_widget_hide(balloon_);
}

void GtkMainView::Close() {
  // Closing the main window ends the program.
  Hide();
  app_.Terminate();
}

void GtkMainView::ShowHintBalloon(const std::string& title, const std::string& content) {
  gtk_label_set_text(GTK_LABEL(balloonTitle_), title.c_str());
  gtk_label_set_text(GTK_LABEL(balloonText_), content.c_str());
  gtk_widget_show(balloon_);
}

void GtkMainView::HideHintBalloon() { gtk_widget_hide(balloon_); }

void GtkMainView::ShowMaximised() {
  GdkScreen* screen = gtk_window_get_screen(Window());
  // On X11 the window is maximised normally only when the window manager supports the maximise
  // hint. Any non-X11 screen always goes through gtk_window_maximize.
  const bool managed = GDK_IS_X11_SCREEN(screen) &&
                       gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"));
  if (managed || !GDK_IS_X11_SCREEN(screen)) {
    gtk_window_maximize(Window());
  } else {
    // No window manager to maximise it: the window fills the monitor's work area.
    GdkDisplay* display = gdk_screen_get_display(screen);
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Without a primary monitor the first one is used. If there is none at all, the window keeps
    // its default size.
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      gtk_window_move(Window(), area.x, area.y);
      gtk_window_resize(Window(), area.width, area.height);
    }
  }
  Show();
}

// ---- Popup window -----------------------------------------------------------------------------

GtkPopupView::GtkPopupView(GtkHost& host, ClientApp& app, PopupWindow& window)
    : GtkClientWindow(host, app), core_(&window), header_(NewHeaderBar(texts::kPopupTitleText)) {
  gtk_window_set_title(Window(), std::string(texts::kPopupTitleText).c_str());
  // items_ is indexed by the design's item constants. The back and forward buttons fall back to
  // "<" and ">" when their icons are missing.
  items_[design::kPopupBackItem] = IconButton("go-previous-symbolic", "<", texts::kBackHint);
  items_[design::kPopupForwardItem] = IconButton("go-next-symbolic", ">", texts::kForwardHint);
  items_[design::kPopupRefreshItem] = IconButton("view-refresh-symbolic", texts::kRefreshHint, texts::kRefreshHint);
  items_[design::kPopupTitleItem] = gtk_label_new(std::string(texts::kPopupTitleText).c_str());
  gtk_label_set_ellipsize(GTK_LABEL(items_[design::kPopupTitleItem]), PANGO_ELLIPSIZE_END);
  gtk_style_context_add_class(gtk_widget_get_style_context(items_[design::kPopupTitleItem]), "title");
  g_signal_connect(items_[design::kPopupBackItem], "clicked", G_CALLBACK(OnBack), this);
  g_signal_connect(items_[design::kPopupForwardItem], "clicked", G_CALLBACK(OnForward), this);
  g_signal_connect(items_[design::kPopupRefreshItem], "clicked", G_CALLBACK(OnRefresh), this);
  // The history buttons start enabled and follow the page's history from its first report.
  for (int item = design::kPopupBackItem; item <= design::kPopupRefreshItem; ++item) {
    gtk_header_bar_pack_start(GTK_HEADER_BAR(header_), items_[item]);
  }
  gtk_header_bar_set_custom_title(GTK_HEADER_BAR(header_), items_[design::kPopupTitleItem]);
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header_), ":minimize,close");  // no maximise box
  // The popup keeps its title even without a taskbar button, because SetItemCaption mirrors the
  // caption into it.
  gtk_window_set_skip_taskbar_hint(Window(), TRUE);  // only the main window has a taskbar button
  gtk_window_set_titlebar(Window(), header_);
  gtk_box_pack_start(GTK_BOX(content_), browser_.Widget(), TRUE, TRUE, 0);
  gtk_window_set_position(Window(), GTK_WIN_POS_CENTER);
  // Minimise and maximise changes are forwarded to the core as system commands in OnWindowState.
  g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
  gtk_widget_show_all(content_);
  gtk_widget_show_all(header_);
  SetOuterSize(design::kPopupClient.width, design::kPopupClient.height);  // the header bar measures once shown
}

// core_ is cleared first so a second Close, and the button and window-state callbacks, find
// nullptr and do nothing. The browser is disconnected and stopped before FormClose because the
// core window no longer exists afterwards. Deletion of the view itself is deferred by
// DestroyPopupView.
void GtkPopupView::Close() {
  if (!core_) return;
  PopupWindow* core = core_;
  core_ = nullptr;
  browser_.Disconnect();
  browser_.Stop();
  Hide();
  core->FormClose();  // the core window is gone after this
  host_.DestroyPopupView(*this);
}

void GtkPopupView::SetOuterSize(int width, int height) {
  // The size is the whole window's, header bar included, as the skinned window's outer
  // size is on Windows; GTK sizes a window without its title bar.
  int header = 0;
  gtk_widget_get_preferred_height(header_, nullptr, &header);
  // For example, an outer height of 600 with a 46-pixel header gives a 554-pixel window. std::max
  // keeps both sizes at least 1 when the header is taller than the requested height.
  gtk_window_resize(Window(), std::max(width, 1), std::max(height - header, 1));
}

// Indices outside back through title give nullptr, so the setters below ignore them.
GtkWidget* GtkPopupView::Item(int index) const {
  return index >= design::kPopupBackItem && index <= design::kPopupTitleItem ? items_[index] : nullptr;
}

void GtkPopupView::SetItemCaption(int index, const std::string& caption) {
  // Only the title item carries a caption, and the window title follows it.
  if (index != design::kPopupTitleItem) return;
  gtk_label_set_text(GTK_LABEL(items_[index]), caption.c_str());
  gtk_window_set_title(Window(), caption.c_str());
}

void GtkPopupView::SetItemHint(int index, const std::string& hint) {
  // The tooltip, enabled state and visibility setters all go through Item, so an out-of-range
  // index is a no-op for each of them.
  if (GtkWidget* item = Item(index)) gtk_widget_set_tooltip_text(item, hint.c_str());
}

void GtkPopupView::SetItemEnabled(int index, bool enabled) {
  if (GtkWidget* item = Item(index)) gtk_widget_set_sensitive(item, enabled);
}

void GtkPopupView::SetItemVisible(int index, bool visible) {
  if (GtkWidget* item = Item(index)) gtk_widget_set_visible(item, visible);
}

void GtkPopupView::OnBack(GtkButton*, gpointer self) {
  // This null check, like the one in each button callback, covers clicks that arrive after Close
  // has cleared core_.
  if (auto* core = static_cast<GtkPopupView*>(self)->core_) core->sTitleBar1Items0Click();
}
void GtkPopupView::OnForward(GtkButton*, gpointer self) {
  if (auto* core = static_cast<GtkPopupView*>(self)->core_) core->sTitleBar1Items1Click();
}
void GtkPopupView::OnRefresh(GtkButton*, gpointer self) {
  if (auto* core = static_cast<GtkPopupView*>(self)->core_) core->sTitleBar1Items2Click();
}

gboolean GtkPopupView::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* core = static_cast<GtkPopupView*>(self)->core_;
  if (!core) return FALSE;
  // A change of iconified state is checked first, so an event that changes both iconified and
  // maximised state is reported only as minimise or restore.
  if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
    core->WMsyscommand((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) ? SC_MINIMIZE : SC_RESTORE);
  } else if (event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) {
    core->WMsyscommand((event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) ? SC_MAXIMIZE : SC_RESTORE);
  }
  // Returning FALSE lets other window-state handlers still run.
  return FALSE;
}

// ---- Settings dialog ----------------------------------------------------------------------------

namespace {

class GtkSettingsView final : public SettingsView {
 public:
  // The dialog is modal, with Save answering ACCEPT and Cancel answering CANCEL. It is centred on
  // its parent when there is one.
  explicit GtkSettingsView(GtkWindow* parent)
      : dialog_(gtk_dialog_new_with_buttons(std::string(texts::kSettingsCaption).c_str(), parent,
                                            GTK_DIALOG_MODAL, std::string(texts::kSettingsSave).c_str(),
                                            GTK_RESPONSE_ACCEPT, std::string(texts::kSettingsCancel).c_str(),
                                            GTK_RESPONSE_CANCEL, nullptr)),
        entry_(gtk_entry_new()) {
    gtk_window_set_default_size(GTK_WINDOW(dialog_), design::kSettingsClient.width, design::kSettingsClient.height);
    gtk_window_set_position(GTK_WINDOW(dialog_), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    GtkWidget* frame = gtk_frame_new(std::string(texts::kSettingsGroup).c_str());
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    gtk_box_pack_start(GTK_BOX(row), gtk_label_new(std::string(texts::kSettingsLabel).c_str()), FALSE, FALSE, 0);
    // Enter in the box triggers the default response, which is set to ACCEPT below, so pressing
    // Enter acts as Save.
    gtk_entry_set_activates_default(GTK_ENTRY(entry_), TRUE);
    gtk_widget_set_valign(entry_, GTK_ALIGN_CENTER);
    gtk_box_pack_start(GTK_BOX(row), entry_, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(frame), row);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
    gtk_container_set_border_width(GTK_CONTAINER(area), 12);
    gtk_box_pack_start(GTK_BOX(area), frame, TRUE, TRUE, 0);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_ACCEPT);
    gtk_widget_show_all(area);
  }
  // Destroying the dialog also destroys the entry inside it.
  ~GtkSettingsView() override { gtk_widget_destroy(dialog_); }
  GtkSettingsView(const GtkSettingsView&) = delete;
  GtkSettingsView& operator=(const GtkSettingsView&) = delete;

  std::string WebRootText() override { return gtk_entry_get_text(GTK_ENTRY(entry_)); }
  void SetWebRootText(const std::string& text) override { gtk_entry_set_text(GTK_ENTRY(entry_), text.c_str()); }
  // Close only sets a flag; the loop in Run sees it the next time gtk_dialog_run returns.
  void Close() override { closed_ = true; }

  // gtk_dialog_run is repeated until the core closes the view or the host is terminating. A Save
  // that leaves the dialog open, as a failed save does, therefore shows it again. terminating is
  // read by reference, but only between runs, because Terminate does not quit gtk_dialog_run's own
  // loop.
  void Run(SettingsDialog& dialog, const bool& terminating) {
    while (!closed_ && !terminating) {
      if (gtk_dialog_run(GTK_DIALOG(dialog_)) == GTK_RESPONSE_ACCEPT) {
        dialog.btn_saveClick();
      } else {
        dialog.btn_cancelClick();
        closed_ = true;  // the close box and Escape close it even if nothing else did
      }
    }
  }

 private:
  GtkWidget* dialog_;
  GtkWidget* entry_;
  bool closed_ = false;
};

}  // namespace

// ---- Host -------------------------------------------------------------------------------------------

GtkHost::~GtkHost() {
  // Popups and login views are destroyed before the main view.
  popups_.clear();
  logins_.clear();
  main_.reset();
}

GtkMainView& GtkHost::CreateMain(ClientApp& app) {
  // app_ is stored for the later CreateLoginView and CreatePopupView calls, so CreateMain must run
  // before either.
  app_ = &app;
  main_ = std::make_unique<GtkMainView>(*this, app);
  app.Main().Attach(*main_);
  return *main_;
}

void GtkHost::Run() {
  // If Terminate was called during the start sequence, no loop is entered at all.
  if (terminating_) return;
  mainLoop_ = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(mainLoop_);
  g_main_loop_unref(mainLoop_);
  // mainLoop_ is cleared so a later Terminate does not quit a loop that has been freed.
  mainLoop_ = nullptr;
}

LoginView& GtkHost::CreateLoginView(LoginWindow& window) {
  logins_.push_back(std::make_unique<GtkLoginView>(*this, *app_, window));
  return *logins_.back();
}

PopupView& GtkHost::CreatePopupView(PopupWindow& window) {
  popups_.push_back(std::make_unique<GtkPopupView>(*this, *app_, window));
  return *popups_.back();
}

GtkWindow* GtkHost::TopWindow() const {
  // The newest modal that maps to a GTK window wins. Otherwise the main window is used only while
  // visible, and nullptr leaves the dialog without a parent.
  for (auto it = modals_.rbegin(); it != modals_.rend(); ++it) {
    if (GtkWindow* window = WindowOf(*it->view)) return window;
  }
  return main_ && main_->Visible() ? main_->Window() : nullptr;
}

void GtkHost::ShowModal(WindowView& view) {
  GtkWindow* window = WindowOf(view);
  // A view without a GTK window, or one shown while terminating, returns at once without being
  // shown.
  if (!window || terminating_) return;
  gtk_window_set_modal(window, TRUE);
  view.Show();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  modals_.push_back({&view, loop});
  // This nested loop blocks until EndModal or Terminate quits it.
  g_main_loop_run(loop);
  // The entry is removed by its loop rather than by its view, so each ShowModal call removes only
  // its own entry.
  std::erase_if(modals_, [&](const Modal& m) { return m.loop == loop; });
  g_main_loop_unref(loop);
  gtk_window_set_modal(window, FALSE);
}

// Every loop belonging to the view is quit, and the nested ShowModal calls return as the stack
// unwinds.
void GtkHost::EndModal(WindowView& view) {
  for (const Modal& modal : modals_) {
    if (modal.view == &view) g_main_loop_quit(modal.loop);
  }
}

void GtkHost::DestroyPopupView(GtkPopupView& view) {
  // Its own signal handler may be running: the view goes once the main loop is back.
  struct Pending {
    GtkHost* host;
    GtkPopupView* view;
  };
  g_idle_add(
      [](gpointer data) -> gboolean {
        // The unique_ptr frees the Pending record once the idle callback has run.
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        // Erasing the owning pointer destroys the view and, through its destructor, its GTK
        // window.
        std::erase_if(pending->host->popups_, [&](const auto& p) { return p.get() == pending->view; });
        return G_SOURCE_REMOVE;
      },
      new Pending{this, &view});
}

void GtkHost::RunSettingsDialog(SettingsDialog& dialog) {
  // The view lives on the stack for the dialog's run only. Attach, then FormCreate, fill the box
  // before the first gtk_dialog_run.
  GtkSettingsView view(TopWindow());
  dialog.Attach(view);
  dialog.FormCreate();
  view.Run(dialog, terminating_);
}

void GtkHost::RunShareWindow(int tab) {
  // The dialog is created with no buttons, so only its close box or Escape ends gtk_dialog_run.
  GtkWidget* dialog = gtk_dialog_new_with_buttons(std::string(texts::kShareCaption).c_str(), TopWindow(),
                                                  GTK_DIALOG_MODAL, nullptr, nullptr);
  gtk_window_set_default_size(GTK_WINDOW(dialog), design::kShareClient.width, design::kShareClient.height);
  GtkWidget* notebook = gtk_notebook_new();
  for (const std::string_view name : {texts::kShareTabSina, texts::kShareTabTencent, texts::kShareTabRenren}) {
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0),
                             gtk_label_new(std::string(name).c_str()));
  }
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), notebook, TRUE, TRUE, 0);
  gtk_widget_show_all(notebook);
  // The page is chosen after the pages are added and shown, so the dialog opens on the requested
  // tab.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook), tab);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

MessageResult GtkHost::ShowMessage(WindowView* owner, const std::string& text, const std::string& caption,
                                   MessageButtons buttons, MessageIcon icon) {
  // Icons other than Error and Information get a dialog without a message-type icon.
  const GtkMessageType type = icon == MessageIcon::Error         ? GTK_MESSAGE_ERROR
                              : icon == MessageIcon::Information ? GTK_MESSAGE_INFO
                                                                 : GTK_MESSAGE_OTHER;
  GtkWindow* parent = owner ? WindowOf(*owner) : nullptr;
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type,
                                          buttons == MessageButtons::YesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_window_set_position(GTK_WINDOW(box), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  const int response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  // With only OK, any response, Escape included, counts as Ok. With Yes and No, only YES gives
  // Yes, so closing the box counts as No.
  if (buttons == MessageButtons::Ok) return MessageResult::Ok;
  return response == GTK_RESPONSE_YES ? MessageResult::Yes : MessageResult::No;
}

void GtkHost::Terminate() {
  // Every nested modal loop and the main loop are quit. Loops run by gtk_dialog_run are not among
  // them, so open dialogs stay until they return.
  terminating_ = true;
  for (const Modal& modal : modals_) g_main_loop_quit(modal.loop);
  if (mainLoop_) g_main_loop_quit(mainLoop_);
}

}  // namespace lf::client::gtk
