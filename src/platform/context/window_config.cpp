/*
 * Builds two window descriptions afresh on each call and returns them by value, the main one
 * first; it only fills in data and opens no window itself. A field that neither block sets keeps
 * its WindowConfig default, so a changed default reaches both windows.
 */
#include "platform/context/window_config.hpp"

#include "platform/context/identity.hpp"

namespace larkspin::context {

std::vector<WindowConfig> configured_windows() {
    WindowConfig main;
    main.label = kMainWindow;
    main.page = "index.html";
    main.title = std::string(kProductName);
    main.inner_size = {1440, 900};
    main.min_inner_size = LogicalSize{1000, 650};
    main.centred = true;
    main.resizable = true;
    main.visible = false;  // revealed once the interface reports that it is ready
    main.focus = true;
    main.decorations = true;
    main.always_on_top = false;
    main.skip_taskbar = false;
    main.shadow = true;

    WindowConfig splash;
    splash.label = kSplashWindow;
    splash.page = "splash.html";
    splash.title = std::string(kProductName);
    splash.inner_size = {360, 240};
    splash.centred = true;
    splash.resizable = false;
    // The splash is the one of the two that shows from the start, since the main window begins
    // hidden.
    splash.visible = true;
    splash.focus = false;
    splash.decorations = false;
    splash.always_on_top = true;
    splash.skip_taskbar = true;
    splash.shadow = false;
    splash.background = Rgba{18, 18, 18, 255};

    return {std::move(main), std::move(splash)};
}

}  // namespace larkspin::context
