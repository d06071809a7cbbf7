#pragma once
// The program's own scheme ("larkspin://app/<page>"): answers a web view's
// request from the compiled-in interface, with the bytes and the content
// security policy the bridge gives a browser. Internal to this module.
#include "platform/web_windows/webkit_library.hpp"

#include <memory>
#include <optional>

#include "platform/context/app_context.hpp"
#include "platform/framework/window_surface.hpp"

namespace larkspin::web_windows {

// Shared by the scheme's handler and the surface; GTK thread only.
struct PageSource {
    std::shared_ptr<const framework::AppContext> context;
    std::optional<framework::ViewLink> link;  // none until the interface is served
};

// Registers the scheme on `web_context`; `source` must outlive it. GTK thread.
void register_page_scheme(WebKitWebContext* web_context, PageSource* source);

}  // namespace larkspin::web_windows
