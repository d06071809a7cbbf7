/*
 * Turns the web view library into a table of function pointers: it is opened by its run-time name,
 * then asked for one function after another. The look-ups share one string of missing names, so a
 * table with gaps comes back as an error and not as a table. The outcome, good or bad, lives in
 * one static, and wk() reads that same static without checking it. Callers therefore test
 * webkit_library() once and use wk() from then on.
 */
#include "platform/web_windows/webkit_library.hpp"

#include "core/base/loaded_library.hpp"

namespace larkspin::web_windows {
namespace {

// The file name the build compiled against (its SONAME).
constexpr const char* kWebKitName = LARKSPIN_WEBKIT_SONAME;

tl::expected<WebKitLibrary, std::string> open_webkit_library() {
    auto handle = base::open_loaded_library(kWebKitName, "the web view library");
    if (!handle) return tl::unexpected(handle.error());
    WebKitLibrary lib;
    // Each look-up names its function twice, as text and as a member, and the compiler cannot
    // compare the two. A function added to the struct also needs its line here: without one the
    // member stays null and the check at the end does not notice.
    std::string missing;
    base::look_up(*handle, "webkit_get_major_version", lib.webkit_get_major_version, missing);
    base::look_up(*handle, "webkit_get_minor_version", lib.webkit_get_minor_version, missing);
    base::look_up(*handle, "webkit_web_context_new", lib.webkit_web_context_new, missing);
    base::look_up(*handle, "webkit_web_context_register_uri_scheme", lib.webkit_web_context_register_uri_scheme, missing);
    base::look_up(*handle, "webkit_uri_scheme_request_get_http_method", lib.webkit_uri_scheme_request_get_http_method, missing);
    base::look_up(*handle, "webkit_uri_scheme_request_get_uri", lib.webkit_uri_scheme_request_get_uri, missing);
    base::look_up(*handle, "webkit_uri_scheme_request_finish_error", lib.webkit_uri_scheme_request_finish_error, missing);
    base::look_up(*handle, "webkit_uri_scheme_request_finish_with_response", lib.webkit_uri_scheme_request_finish_with_response, missing);
    base::look_up(*handle, "webkit_uri_scheme_response_new", lib.webkit_uri_scheme_response_new, missing);
    base::look_up(*handle, "webkit_uri_scheme_response_set_status", lib.webkit_uri_scheme_response_set_status, missing);
    base::look_up(*handle, "webkit_uri_scheme_response_set_content_type", lib.webkit_uri_scheme_response_set_content_type, missing);
    base::look_up(*handle, "webkit_uri_scheme_response_set_http_headers", lib.webkit_uri_scheme_response_set_http_headers, missing);
    // The two libsoup functions are asked for through the web view library's handle; no second
    // library is opened for them.
    base::look_up(*handle, "soup_message_headers_new", lib.soup_message_headers_new, missing);
    base::look_up(*handle, "soup_message_headers_append", lib.soup_message_headers_append, missing);
    base::look_up(*handle, "webkit_settings_new", lib.webkit_settings_new, missing);
    base::look_up(*handle, "webkit_settings_set_hardware_acceleration_policy", lib.webkit_settings_set_hardware_acceleration_policy, missing);
    base::look_up(*handle, "webkit_settings_set_enable_developer_extras", lib.webkit_settings_set_enable_developer_extras, missing);
    base::look_up(*handle, "webkit_user_content_manager_new", lib.webkit_user_content_manager_new, missing);
    base::look_up(*handle, "webkit_user_content_manager_add_script", lib.webkit_user_content_manager_add_script, missing);
    base::look_up(*handle, "webkit_user_script_new", lib.webkit_user_script_new, missing);
    base::look_up(*handle, "webkit_user_script_unref", lib.webkit_user_script_unref, missing);
    base::look_up(*handle, "webkit_web_view_get_type", lib.webkit_web_view_get_type, missing);
    base::look_up(*handle, "webkit_web_view_set_background_color", lib.webkit_web_view_set_background_color, missing);
    base::look_up(*handle, "webkit_web_view_get_user_content_manager", lib.webkit_web_view_get_user_content_manager, missing);
    base::look_up(*handle, "webkit_web_view_load_uri", lib.webkit_web_view_load_uri, missing);
    base::look_up(*handle, "webkit_navigation_policy_decision_get_navigation_action", lib.webkit_navigation_policy_decision_get_navigation_action, missing);
    base::look_up(*handle, "webkit_navigation_action_get_request", lib.webkit_navigation_action_get_request, missing);
    base::look_up(*handle, "webkit_uri_request_get_uri", lib.webkit_uri_request_get_uri, missing);
    base::look_up(*handle, "webkit_policy_decision_ignore", lib.webkit_policy_decision_ignore, missing);
    // Checked once, after the last look-up, because the look-ups themselves do not stop the
    // function.
    if (!missing.empty()) return tl::unexpected("the web view library has no function " + missing);
    return lib;
}

}  // namespace

// The language runs a local static's initialiser once, and a thread that arrives meanwhile waits
// for it. The reference stays valid because the static is not replaced.
const tl::expected<WebKitLibrary, std::string>& webkit_library() {
    static const tl::expected<WebKitLibrary, std::string> library = open_webkit_library();
    return library;
}

// The dereference does not turn a failed opening into an error the caller could handle, so success
// has to be established before the first use.
const WebKitLibrary& wk() { return *webkit_library(); }

}  // namespace larkspin::web_windows
