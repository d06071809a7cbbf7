#pragma once
// The route table of one server start: each path with its method and handler.
// Every GET route answers HEAD too (same status and headers, no body); a listed
// path asked with another method answers 405, any other path 404.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/dlna/http/http_message.hpp"

namespace larkspin::dlna {
struct DlnaState;
}

namespace larkspin::dlna::http {

// What a handler receives for one request.
struct RouteCall {
    const DlnaState& state;
    const Request& request;
    std::string_view param;                // the decoded last segment of a "/{}" route
    const std::optional<LocalAddr>& local;  // none when the socket could not tell
};

using Handler = Response (*)(const RouteCall&);
// Answers on the connection's own thread, without blocking, or gives none: then
// the route's handler runs on the blocking threads as for any other request.
using AtOnce = std::optional<Response> (*)(const RouteCall&);

enum class Method { Get, Post };

struct Route {
    std::string_view path;  // a trailing "{}" stands for one non-empty segment
    Method method;
    Handler handler;
    AtOnce at_once = nullptr;
};

// Shared by every connection of one server start; handlers may block (they run
// on the server's blocking threads).
class Router {
public:
    Router(std::shared_ptr<const DlnaState> state, std::vector<Route> routes);
    Response handle(const Request& request, const std::optional<LocalAddr>& local) const;
    // The answer of the route's AtOnce, when it has one and gives one.
    std::optional<Response> answer_at_once(const Request& request, const std::optional<LocalAddr>& local) const;

private:
    std::shared_ptr<const DlnaState> state_;
    std::vector<Route> routes_;
};

// The server's routes over `state`.
Router router(std::shared_ptr<const DlnaState> state);

}  // namespace larkspin::dlna::http
