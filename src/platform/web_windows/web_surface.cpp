/*
 * Shows the interface in desktop windows, each a GTK toplevel holding one WebKit view. Public
 * calls become jobs on the GTK thread, where a window is looked up by its label when the job runs;
 * the window map, the page link and the reports pointer are touched only there, so they need no
 * lock. A page loads once both its window and the link exist, whichever comes first. GTK signals
 * go the other way, as reports to the records, and a close button only asks: the window stays
 * until close() is called or the surface ends.
 */
#include "platform/web_windows/web_surface.hpp"


#include <map>
#include <string>

#include "core/logging/log.hpp"
#include "platform/web_windows/log_target.hpp"
#include "platform/gtk_loop/gtk_loop.hpp"
#include "platform/web_windows/bridge_script.hpp"
#include "platform/web_windows/native_window.hpp"
#include "platform/web_windows/page_scheme.hpp"
#include "platform/web_windows/webkit_library.hpp"
#include "platform/web_windows/window_icon.hpp"

namespace larkspin::web_windows {

namespace {


class WebSurface;

// One window and its view; owned by the surface's map, GTK thread only. The
// signal handlers get its address, valid until the window is destroyed.
struct WebWindow {
    WebSurface* surface = nullptr;
    std::string label;
    std::string page;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    // Set when the load starts, not when the page is ready, and never reset, so a window loads its
    // page once.
    bool loaded = false;
};

// Everything below `queue()` runs on the GTK thread; the public calls only queue.
class WebSurface final : public framework::WindowSurface {
public:
    explicit WebSurface(SurfaceOptions options) : hardware_(options.hardware_acceleration) {
        source_.context = std::move(options.context);
    }
    WebSurface(const WebSurface&) = delete;
    WebSurface& operator=(const WebSurface&) = delete;
    // Destroys every window on the GTK thread and waits, so no handler runs later.
    ~WebSurface() override {
        // The windows go first, while each WebWindow their handlers point to still exists, and the
        // context last, after the views that use it. The null tests cover a surface whose start()
        // never ran.
        gtk_loop::run([this] {
            for (auto& [label, w] : windows_) gtk_widget_destroy(w->window);
            windows_.clear();
            if (display_) g_signal_handlers_disconnect_by_data(display_, this);
            if (web_context_) g_object_unref(web_context_);
        });
    }

    // Sets up the web context, the scheme, the icon and the monitors. GTK thread.
    void start() {
        // A context of our own, let go here on the GTK thread: WebKit's default one
        // would be let go by the exit on another thread, which WebKit aborts on.
        web_context_ = wk().webkit_web_context_new();
        // The handler keeps the address of `source_`, so the surface must stay where it was made.
        register_page_scheme(web_context_, &source_);
        if (source_.context) set_default_window_icon(source_.context->default_window_icon);
        display_ = gdk_display_get_default();
        // Swapped, so the surface arrives as the first argument, the only one on_monitors() takes.
        g_signal_connect_swapped(display_, "monitor-added", G_CALLBACK(&WebSurface::on_monitors), this);
        g_signal_connect_swapped(display_, "monitor-removed", G_CALLBACK(&WebSurface::on_monitors), this);
    }

    void set_reports(framework::WindowReports* reports) override {
        // Waits instead of queueing: on return the handlers no longer use the former pointer, so
        // the caller can let it go. Monitors are reported at once because the signals tell only of
        // later changes.
        gtk_loop::run([&] {
            reports_ = reports;
            report_monitors();
        });
    }

    void open(const context::WindowConfig& config) override {
        queue([this, config] { open_now(config); });
    }
    void show(std::string_view label) override {
        on(label, [](WebWindow& w) {
            gtk_widget_show_all(w.window);
            gtk_window_present(GTK_WINDOW(w.window));
        });
    }
    void hide(std::string_view label) override {
        on(label, [](WebWindow& w) { gtk_widget_hide(w.window); });
    }
    void focus(std::string_view label) override {
        on(label, [](WebWindow& w) {
            // Presenting would show a hidden window, so a focus call on one is ignored.
            if (gtk_widget_get_visible(w.window)) gtk_window_present(GTK_WINDOW(w.window));
        });
    }
    void set_title(std::string_view label, std::string title) override {
        on(label, [title = std::move(title)](WebWindow& w) { gtk_window_set_title(GTK_WINDOW(w.window), title.c_str()); });
    }
    void set_bounds(std::string_view label, const framework::WindowBounds& bounds) override {
        on(label, [bounds](WebWindow& w) { apply_bounds(w.window, bounds); });
    }
    void set_minimized(std::string_view label, bool minimized) override {
        on(label, [minimized](WebWindow& w) {
            if (minimized) gtk_window_iconify(GTK_WINDOW(w.window));
            else gtk_window_deiconify(GTK_WINDOW(w.window));
        });
    }
    void set_ignore_mouse(std::string_view label, bool ignore) override {
        on(label, [ignore](WebWindow& w) { pass_clicks_through(w.window, ignore); });
    }
    void close(std::string_view label) override {
        queue([this, label = std::string(label)] {
            const auto it = windows_.find(label);
            if (it == windows_.end()) return;
            // Destroyed before it is erased, so signals sent during the destruction still find
            // their WebWindow. After the erase the label is free for a new open().
            gtk_widget_destroy(it->second->window);
            windows_.erase(it);
        });
    }
    void attach(framework::ViewLink link) override {
        queue([this, link = std::move(link)]() mutable {
            // The scheme's handler reads the same link, so a later one changes the policy for
            // pages served from then on, while a window that has loaded keeps the script and token
            // it was given.
            source_.link = std::move(link);
            for (auto& [label, w] : windows_) load_page(*w);
        });
    }

private:
    static void queue(std::function<void()> job) {
        if (!gtk_loop::post(std::move(job))) log::warn(kLogTarget, "the GTK thread is gone; a window call was dropped");
    }

    template <class Change>
    void on(std::string_view label, Change change) {
        // The label is copied because the caller's text may be gone by then, and looked up when
        // the job runs, so for a window closed meanwhile or never opened nothing happens.
        queue([this, label = std::string(label), change = std::move(change)] {
            if (const auto it = windows_.find(label); it != windows_.end()) change(*it->second);
        });
    }

    void open_now(const context::WindowConfig& config) {
        // A second open() under a label in use is dropped with its configuration; the first window
        // stays as it is.
        if (windows_.contains(config.label)) return;
        auto w = std::make_unique<WebWindow>();
        w->surface = this;
        w->label = config.label;
        w->page = config.page;
        w->window = build_window(config);
        w->view = make_view(config);
        // The container takes over the new view's floating reference, so destroying the window
        // lets the view go too.
        gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));
        // The handlers get the heap address, which stays the same when the pointer moves into the
        // map below.
        g_signal_connect(w->window, "delete-event", G_CALLBACK(&WebSurface::on_delete), w.get());
        g_signal_connect(w->window, "configure-event", G_CALLBACK(&WebSurface::on_configure), w.get());
        g_signal_connect(w->window, "focus-in-event", G_CALLBACK(&WebSurface::on_focus_in), w.get());
        g_signal_connect(w->window, "focus-out-event", G_CALLBACK(&WebSurface::on_focus_out), w.get());
        g_signal_connect(w->window, "window-state-event", G_CALLBACK(&WebSurface::on_state), w.get());
        g_signal_connect(w->view, "decide-policy", G_CALLBACK(&WebSurface::on_decide_policy), nullptr);
        // Realised now, so a lock asked before the first show already has a window to shape.
        gtk_widget_realize(w->window);
        if (source_.link) load_page(*w);
        windows_.emplace(config.label, std::move(w));
    }

    WebKitWebView* make_view(const context::WindowConfig& config) {
        WebKitSettings* settings = wk().webkit_settings_new();
        wk().webkit_settings_set_hardware_acceleration_policy(
            settings, hardware_ ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        wk().webkit_settings_set_enable_developer_extras(settings, FALSE);
        // One content manager for each view, because the script added to it carries that window's
        // label.
        WebKitUserContentManager* content = wk().webkit_user_content_manager_new();
        auto* view = static_cast<WebKitWebView*>(g_object_new(wk().webkit_web_view_get_type(), "web-context", web_context_, "settings", settings,
                                                  "user-content-manager", content, nullptr));
        g_object_unref(settings);
        g_object_unref(content);
        if (config.transparent) {
            const GdkRGBA clear{0, 0, 0, 0};
            wk().webkit_web_view_set_background_color(view, &clear);
        } else if (config.background) {
            const auto& c = *config.background;
            // GdkRGBA channels run from 0 to 1: a value of 255 gives 1.0 and one of 51 gives 0.2.
            const GdkRGBA colour{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0};
            wk().webkit_web_view_set_background_color(view, &colour);
        }
        return view;
    }

    // The bridge's address and token reach only pages of the program's own origin.
    void load_page(WebWindow& w) {
        if (w.loaded || !source_.link) return;
        w.loaded = true;
        WebKitUserContentManager* content = wk().webkit_web_view_get_user_content_manager(w.view);
        const auto source = bridge_script(source_.link->bridge_origin, source_.link->token, w.label);
        std::string allowed(framework::kViewOrigin);
        allowed += "/*";
        const gchar* allow_list[] = {allowed.c_str(), nullptr};
        // Top frame only, so an embedded frame is not given the token, and at document start, so
        // `window.larkspinBridge` exists before the page's own scripts run.
        WebKitUserScript* script =
            wk().webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
        // Has to come before the load, or the page could start without the bridge.
        wk().webkit_user_content_manager_add_script(content, script);
        wk().webkit_user_script_unref(script);
        const auto uri = std::string(framework::kViewOrigin) + "/" + w.page;
        wk().webkit_web_view_load_uri(w.view, uri.c_str());
        log::info(kLogTarget, "window page loading", {{"label", w.label}, {"uri", uri}});
    }

    void report_monitors() {
        if (!reports_ || !display_) return;
        reports_->monitors_changed(display_monitors(display_), primary_monitor_index(display_));
    }

    static void on_monitors(WebSurface* self) { self->report_monitors(); }

    static gboolean on_delete(GtkWidget*, GdkEvent*, WebWindow* w) {
        // The records decide; a close they allow comes back as close().
        if (w->surface->reports_) w->surface->reports_->window_close_asked(w->label);
        // TRUE stops GTK's default, which would destroy the window and leave a dangling pointer in
        // the map.
        return TRUE;
    }
    static gboolean on_configure(GtkWidget* widget, GdkEvent*, WebWindow* w) {
        // Moves and resizes made through set_bounds() are reported here as well; FALSE lets GTK go
        // on with its own handling.
        if (w->surface->reports_) w->surface->reports_->window_moved(w->label, current_bounds(widget));
        return FALSE;
    }
    static gboolean on_focus_in(GtkWidget*, GdkEvent*, WebWindow* w) {
        if (w->surface->reports_) w->surface->reports_->window_focused(w->label, true);
        return FALSE;
    }
    static gboolean on_focus_out(GtkWidget*, GdkEvent*, WebWindow* w) {
        if (w->surface->reports_) w->surface->reports_->window_focused(w->label, false);
        return FALSE;
    }
    static gboolean on_state(GtkWidget*, GdkEventWindowState* event, WebWindow* w) {
        // Other state changes arrive here too: maximising alone leaves the iconified bit out of
        // `changed_mask` and is not reported.
        if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) && w->surface->reports_)
            w->surface->reports_->window_minimized(w->label, (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0);
        return FALSE;
    }

    // A window shows the program's own pages only: any other address is refused.
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            return FALSE;
        auto* action = wk().webkit_navigation_policy_decision_get_navigation_action(reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
        const char* uri = wk().webkit_uri_request_get_uri(wk().webkit_navigation_action_get_request(action));
        // The trailing slash matters: without it, an address that merely begins with the same
        // characters as the origin would pass as the program's own.
        const std::string prefix = std::string(framework::kViewOrigin) + "/";
        // A new window is refused even for the program's own pages, since only a navigation can
        // pass this test.
        if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri && std::string_view(uri).starts_with(prefix))
            return FALSE;
        log::info(kLogTarget, "a window's navigation away from the interface was refused");
        wk().webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    const bool hardware_;
    PageSource source_;                                            // GTK thread
    WebKitWebContext* web_context_ = nullptr;                      // GTK thread
    GdkDisplay* display_ = nullptr;                                // GTK thread
    framework::WindowReports* reports_ = nullptr;                  // GTK thread
    std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;  // GTK thread
};

}  // namespace

std::shared_ptr<framework::WindowSurface> open_web_surface(SurfaceOptions options) {
    if (!gtk_loop::display_named() || !gtk_loop::display_open()) return nullptr;
    // Comes before the first wk() call, those in start() included, as they need the opened
    // library.
    if (const auto& library = webkit_library(); !library) {
        log::warn(kLogTarget, "no desktop windows: the web view library cannot be opened", {{"err", library.error()}});
        return nullptr;
    }
    gtk_loop::outlive_exit();
    auto surface = std::make_shared<WebSurface>(std::move(options));
    // Waits for start(), which the capture by reference relies on. On failure the surface is
    // dropped and the caller gets null, as it does without a display or the library.
    if (!gtk_loop::run([&] { surface->start(); })) return nullptr;
    log::info(kLogTarget, "desktop windows on WebKitGTK",
              {{"webkit", std::to_string(wk().webkit_get_major_version()) + "." + std::to_string(wk().webkit_get_minor_version())}});
    return surface;
}

}  // namespace larkspin::web_windows
