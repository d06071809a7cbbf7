/*
 * Finds the route for a request by trying the table in order and calling the first entry whose
 * path and method both fit. A connection tries answer_at_once first; when that gives nothing,
 * handle matches again from the start on a blocking thread.
 */
#include "app/dlna/http/router.hpp"

#include "core/text/percent.hpp"

namespace larkspin::dlna::http {

namespace {

constexpr std::string_view kParamMark = "{}";

// The segment a "/prefix/{}" route takes from `path`, or none when the path is
// not of that route.
std::optional<std::string> match(std::string_view pattern, std::string_view path) {
    if (!pattern.ends_with(kParamMark)) {
        if (pattern == path) return std::string();
        return std::nullopt;
    }
    const std::string_view prefix = pattern.substr(0, pattern.size() - kParamMark.size());
    if (!path.starts_with(prefix)) return std::nullopt;
    const std::string_view segment = path.substr(prefix.size());
    // Tested before decoding: "/stream/" and "/stream/a/b" do not match, while "/stream/a%2Fb"
    // does and yields "a/b".
    if (segment.empty() || segment.find('/') != std::string_view::npos) return std::nullopt;
    return text::percent_decode_lenient(segment);
}

bool admits(Method method, std::string_view asked) {
    switch (method) {
        case Method::Get: return asked == "GET" || asked == "HEAD";
        case Method::Post: return asked == "POST";
    }
    return false;
}

}  // namespace

Router::Router(std::shared_ptr<const DlnaState> state, std::vector<Route> routes)
    : state_(std::move(state)), routes_(std::move(routes)) {}

Response Router::handle(const Request& request, const std::optional<LocalAddr>& local) const {
    bool known_path = false;
    for (const Route& route : routes_) {
        auto param = match(route.path, request.path);
        if (!param) continue;
        known_path = true;
        // The search goes on after a wrong method, since a later entry may list the same path with
        // another one. POST to "/healthz" finds none and ends as 405.
        if (!admits(route.method, request.method)) continue;
        return route.handler(RouteCall{*state_, request, *param, local});
    }
    Response answer;
    answer.status = known_path ? 405 : 404;
    return answer;
}

std::optional<Response> Router::answer_at_once(const Request& request, const std::optional<LocalAddr>& local) const {
    for (const Route& route : routes_) {
        auto param = match(route.path, request.path);
        if (!param || !admits(route.method, request.method)) continue;
        // Stops at the first fitting route, the same one handle would pick, instead of trying
        // later entries.
        if (!route.at_once) return std::nullopt;
        return route.at_once(RouteCall{*state_, request, *param, local});
    }
    return std::nullopt;
}

}  // namespace larkspin::dlna::http
