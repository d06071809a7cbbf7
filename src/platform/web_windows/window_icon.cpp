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

void set_default_window_icon(const assets::AssetTable& table) {
    const auto bytes = table.get(kWindowIconKey);
    if (!bytes) return warn("the interface carries no " + std::string(kWindowIconKey));
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(),
                                                 &error) == TRUE;
    // Closed whatever the write gave: the loader wants its end before it goes.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr) == TRUE;
    GdkPixbuf* icon = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (icon) gtk_window_set_default_icon(icon);
    else warn(error ? error->message : "the image does not decode");
    if (error) g_error_free(error);
    g_object_unref(loader);
}

}  // namespace larkspin::web_windows
