#pragma once
// The desktop's windows: each window record becomes a GTK 3 window holding a
// WebKitGTK view, whose page comes from the compiled-in interface through the
// program's own scheme and talks to the bridge like a page in a browser. All GTK
// work runs on the process's one GTK thread (platform/gtk_loop).
#include <memory>

#include "platform/context/app_context.hpp"
#include "platform/framework/window_surface.hpp"

namespace larkspin::web_windows {

struct SurfaceOptions {
    // The pages (its asset table) and the application's identity; required.
    std::shared_ptr<const framework::AppContext> context;
    // The render mode: false makes the views draw without the graphics processor.
    bool hardware_acceleration = true;
};

// The surface when a display is named and opens; null otherwise, and then the
// window records are all there is. Any thread.
std::shared_ptr<framework::WindowSurface> open_web_surface(SurfaceOptions options);

}  // namespace larkspin::web_windows
