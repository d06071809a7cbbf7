#include "platform/web_windows/window_icon.hpp"

#include <gtk/gtk.h>

#include <string>

#include "core/logging/log.hpp"
#include "platform/web_windows/log_target.hpp"

namespace larkspin::web_windows {

namespace {

constexpr std::string_view kIconWarning = "failed to load the default window icon from the application icon resource: ";

void warn(std::string_view why) { log::warn(kLogTarget, std::string(kIconWarning) + std::string(why)); }

}  // namespace

void set_default_window_icon(const std::optional<context::Icon>& icon) {
    if (!icon || icon->width == 0 || icon->height == 0 ||
        icon->rgba.size() != std::size_t(icon->width) * icon->height * 4)
        return warn("the program carries no icon");
    // A copy of the pixels: GTK keeps the icon for as long as its thread runs,
    // which can be past the context's life at exit.
    GBytes* pixels = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                                  static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
    g_bytes_unref(pixels);
    gtk_window_set_default_icon(pixbuf);
    g_object_unref(pixbuf);
}

}  // namespace larkspin::web_windows
