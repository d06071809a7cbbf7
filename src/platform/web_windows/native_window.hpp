#pragma once
// One GTK window built from its configuration, and the few things done to it
// that take more than one GTK call. Internal to this module; GTK thread only.
#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "platform/context/window_config.hpp"
#include "platform/framework/windows.hpp"

namespace larkspin::web_windows {

// A toplevel with the configuration's title, size, place and look (frame,
// transparency, stacking, task list); not shown. The caller owns it.
GtkWidget* build_window(const context::WindowConfig& config);

// Moves and resizes the window; logical pixels, as the records keep them.
void apply_bounds(GtkWidget* window, const framework::WindowBounds& bounds);

// The window's place and inner size as the desktop has it now.
framework::WindowBounds current_bounds(GtkWidget* window);

// An empty input shape lets every click through to the windows below; none
// gives the window its input back.
void pass_clicks_through(GtkWidget* window, bool through);

// The display's monitors in physical pixels, and the primary one (the first
// when the desktop names none).
std::vector<framework::Monitor> display_monitors(GdkDisplay* display);
std::optional<std::size_t> primary_monitor_index(GdkDisplay* display);

}  // namespace larkspin::web_windows
