#pragma once
// WebKitGTK (with the libsoup it brings), opened on the first desktop window
// instead of being linked into the program. Linked, its allocator would start a
// thread while the libraries load, before the program's start-up has blocked
// the shutdown signals, and a SIGTERM delivered to that thread would end the
// process without its orderly exit; a headless run would also load it for
// nothing. Only the headers are needed to build: the functions are looked up
// once, here. Include this only from this module's .cpp files.
#include <webkit2/webkit2.h>

#include <string>

#include <tl/expected.hpp>

namespace larkspin::web_windows {

// The WebKitGTK functions the windows call, under their own names.
struct WebKitLibrary {
    decltype(&::webkit_get_major_version) webkit_get_major_version = nullptr;
    decltype(&::webkit_get_minor_version) webkit_get_minor_version = nullptr;
    decltype(&::webkit_web_context_new) webkit_web_context_new = nullptr;
    decltype(&::webkit_web_context_register_uri_scheme) webkit_web_context_register_uri_scheme = nullptr;
    decltype(&::webkit_uri_scheme_request_get_http_method) webkit_uri_scheme_request_get_http_method = nullptr;
    decltype(&::webkit_uri_scheme_request_get_uri) webkit_uri_scheme_request_get_uri = nullptr;
    decltype(&::webkit_uri_scheme_request_finish_error) webkit_uri_scheme_request_finish_error = nullptr;
    decltype(&::webkit_uri_scheme_request_finish_with_response) webkit_uri_scheme_request_finish_with_response = nullptr;
    decltype(&::webkit_uri_scheme_response_new) webkit_uri_scheme_response_new = nullptr;
    decltype(&::webkit_uri_scheme_response_set_status) webkit_uri_scheme_response_set_status = nullptr;
    decltype(&::webkit_uri_scheme_response_set_content_type) webkit_uri_scheme_response_set_content_type = nullptr;
    decltype(&::webkit_uri_scheme_response_set_http_headers) webkit_uri_scheme_response_set_http_headers = nullptr;
    decltype(&::soup_message_headers_new) soup_message_headers_new = nullptr;
    decltype(&::soup_message_headers_append) soup_message_headers_append = nullptr;
    decltype(&::webkit_settings_new) webkit_settings_new = nullptr;
    decltype(&::webkit_settings_set_hardware_acceleration_policy) webkit_settings_set_hardware_acceleration_policy = nullptr;
    decltype(&::webkit_settings_set_enable_developer_extras) webkit_settings_set_enable_developer_extras = nullptr;
    decltype(&::webkit_user_content_manager_new) webkit_user_content_manager_new = nullptr;
    decltype(&::webkit_user_content_manager_add_script) webkit_user_content_manager_add_script = nullptr;
    decltype(&::webkit_user_script_new) webkit_user_script_new = nullptr;
    decltype(&::webkit_user_script_unref) webkit_user_script_unref = nullptr;
    decltype(&::webkit_web_view_get_type) webkit_web_view_get_type = nullptr;
    decltype(&::webkit_web_view_set_background_color) webkit_web_view_set_background_color = nullptr;
    decltype(&::webkit_web_view_get_user_content_manager) webkit_web_view_get_user_content_manager = nullptr;
    decltype(&::webkit_web_view_load_uri) webkit_web_view_load_uri = nullptr;
    decltype(&::webkit_navigation_policy_decision_get_navigation_action) webkit_navigation_policy_decision_get_navigation_action = nullptr;
    decltype(&::webkit_navigation_action_get_request) webkit_navigation_action_get_request = nullptr;
    decltype(&::webkit_uri_request_get_uri) webkit_uri_request_get_uri = nullptr;
    decltype(&::webkit_policy_decision_ignore) webkit_policy_decision_ignore = nullptr;
};

// The library, opened on the first call (from any thread) and kept until the
// process ends; or the sentence saying why it could not be opened, which every
// later call gives again.
const tl::expected<WebKitLibrary, std::string>& webkit_library();

// The opened library; only after webkit_library() has succeeded.
const WebKitLibrary& wk();

}  // namespace larkspin::web_windows
