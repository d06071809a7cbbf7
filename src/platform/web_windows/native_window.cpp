/*
 * Turns a window configuration into a GTK toplevel and wraps the calls that move it, measure it,
 * shape its input and list the monitors. Configuration and bounds hold doubles while GTK takes
 * ints, so sizes and places go through one rounding helper on the way in and are widened again on
 * the way out. Window bounds stay in logical pixels, but monitor records are scaled to physical
 * ones. No state is kept between calls.
 */
#include "platform/web_windows/native_window.hpp"

#include <cmath>

namespace larkspin::web_windows {

namespace {

// Rounds to the nearest whole number, halves away from zero: 799.5 becomes 800 and -0.5 becomes
// -1, where a plain cast would cut both towards zero.
int whole(double value) { return static_cast<int>(std::lround(value)); }

void apply_size_limits(GtkWindow* window, const context::WindowConfig& config) {
    GdkGeometry geometry{};
    // GTK reads only the fields whose hint bit is set, so a configuration with just a minimum
    // leaves the zero maximum without effect.
    int hints = 0;
    if (config.min_inner_size) {
        geometry.min_width = whole(config.min_inner_size->width);
        geometry.min_height = whole(config.min_inner_size->height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_inner_size) {
        geometry.max_width = whole(config.max_inner_size->width);
        geometry.max_height = whole(config.max_inner_size->height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
}

// See-through windows need a visual with an alpha channel and paint their own
// background; without such a visual (no compositing) they stay opaque.
void make_transparent(GtkWidget* widget) {
    GdkScreen* screen = gtk_widget_get_screen(widget);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(widget, visual);
    gtk_widget_set_app_paintable(widget, TRUE);
}

}  // namespace

GtkWidget* build_window(const context::WindowConfig& config) {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, config.title.value_or("Larkspin").c_str());
    gtk_window_set_default_size(window, whole(config.inner_size.width), whole(config.inner_size.height));
    gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
    gtk_window_set_decorated(window, config.decorations ? TRUE : FALSE);
    gtk_window_set_keep_above(window, config.always_on_top ? TRUE : FALSE);
    gtk_window_set_keep_below(window, config.always_on_bottom ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_skip_pager_hint(window, config.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_accept_focus(window, config.focusable ? TRUE : FALSE);
    gtk_window_set_focus_on_map(window, config.focus ? TRUE : FALSE);
    gtk_window_set_deletable(window, config.closable ? TRUE : FALSE);
    apply_size_limits(window, config);
    if (config.transparent) make_transparent(widget);
    // An explicit position wins over `centred`; with neither, the window manager chooses the
    // place.
    if (config.position) gtk_window_move(window, whole(config.position->x), whole(config.position->y));
    else if (config.centred) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // On a window not yet shown these are requests that GTK applies when it is mapped.
    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
    return widget;
}

void apply_bounds(GtkWidget* window, const framework::WindowBounds& bounds) {
    gtk_window_move(GTK_WINDOW(window), whole(bounds.x), whole(bounds.y));
    // Bounds without a usable size only move the window: 0 by 0 keeps the present size, and so
    // does 0.6 by 400, since the test comes before the rounding.
    if (bounds.width >= 1 && bounds.height >= 1)
        gtk_window_resize(GTK_WINDOW(window), whole(bounds.width), whole(bounds.height));
}

framework::WindowBounds current_bounds(GtkWidget* window) {
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    return {static_cast<double>(x), static_cast<double>(y), static_cast<double>(width), static_cast<double>(height)};
}

void pass_clicks_through(GtkWidget* window, bool through) {
    if (!through) {
        // A null region removes the shape, which is not the same as an empty one: with null the
        // window takes clicks everywhere, with empty nowhere.
        gtk_widget_input_shape_combine_region(window, nullptr);
        if (GdkWindow* gdk = gtk_widget_get_window(window)) gdk_window_input_shape_combine_region(gdk, nullptr, 0, 0);
        return;
    }
    cairo_region_t* empty = cairo_region_create();
    // GTK keeps the widget's shape across a new realisation; the GDK window's
    // own shape takes effect at once.
    gtk_widget_input_shape_combine_region(window, empty);
    // Before realisation there is no GDK window, and the shape kept by the widget is applied when
    // one is made.
    if (GdkWindow* gdk = gtk_widget_get_window(window)) gdk_window_input_shape_combine_region(gdk, empty, 0, 0);
    cairo_region_destroy(empty);
}

std::vector<framework::Monitor> display_monitors(GdkDisplay* display) {
    std::vector<framework::Monitor> monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        if (!monitor) continue;
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        // With scale 2, a monitor at x 1920 measuring 1920 by 1080 logical pixels is stored at x
        // 3840 with 3840 by 2160.
        const double scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        // GDK speaks logical pixels; the records keep monitors in physical ones.
        monitors.push_back({area.x * scale, area.y * scale, area.width * scale, area.height * scale, scale});
    }
    return monitors;
}

std::optional<std::size_t> primary_monitor_index(GdkDisplay* display) {
    const int count = gdk_display_get_n_monitors(display);
    // Without monitors there is no index to give, while monitors without a match for the primary
    // one fall back to index 0 below.
    if (count <= 0) return std::nullopt;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0; i < count; ++i)
        if (gdk_display_get_monitor(display, i) == primary) return static_cast<std::size_t>(i);
    return 0;
}

}  // namespace larkspin::web_windows
