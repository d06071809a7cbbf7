#include "platform/web_windows/bridge_script.hpp"

#include "core/wire/codec.hpp"

namespace larkspin::web_windows {
namespace {

// A left click, without Alt or Meta and left alone by the page, on an http,
// https, mailto or tel link that opens a new window (its own target or the
// page's base target) or is clicked with Ctrl or Shift: the page does not
// follow it, the opener hands it to the desktop's default application. It
// listens last (on the window, after the page's own handlers), so a page that
// handled the click keeps it.
constexpr std::string_view kLinkOpener = R"JS(
(function (bridge) {
  var opens = /^(https?|mailto|tel):$/i;
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.altKey || event.metaKey) return;
    var link = event.target && event.target.closest ? event.target.closest("a[href], area[href]") : null;
    if (!link) return;
    var url;
    try { url = new URL(link.href, document.baseURI); } catch (ignored) { return; }
    if (!opens.test(url.protocol)) return;
    var base = document.querySelector("base[target]");
    var target = link.target || (base ? base.target : "");
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    event.preventDefault();
    fetch(bridge.origin + "/ipc/" + encodeURIComponent("plugin:opener|open_url"), {
      method: "POST",
      headers: {"Content-Type": "application/json", "X-Larkspin-Window": bridge.window, "X-Larkspin-Token": bridge.token},
      body: JSON.stringify({url: url.href})
    }).catch(function () {});
  });
})(window.larkspinBridge);
)JS";

}  // namespace

std::string bridge_script(std::string_view bridge_origin, std::string_view token, std::string_view window_label) {
    // Written as JSON strings, so no value can end the literal it sits in.
    return "Object.defineProperty(window, \"larkspinBridge\", {value: Object.freeze({origin: " +
           wire::to_json(bridge_origin) + ", token: " + wire::to_json(token) + ", window: " +
           wire::to_json(window_label) + "}), writable: false, configurable: false});" + std::string(kLinkOpener);
}

}  // namespace larkspin::web_windows
