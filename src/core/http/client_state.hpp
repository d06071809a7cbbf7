#pragma once
// What the copies of one client share: its options and one libcurl share handle
// (open connections, name lookups, TLS sessions), so that a series of requests
// to one server reuses its connection. Included only by this module's sources.
// Any thread may use it; libcurl takes the locks below around the shared data.
#include <array>
#include <mutex>

#include "core/http/client.hpp"
#include "core/http/curl_handles.hpp"

namespace larkspin::http {

struct ClientState {
    explicit ClientState(ClientOptions options_in);
    ~ClientState();
    ClientState(const ClientState&) = delete;
    ClientState& operator=(const ClientState&) = delete;

    ClientOptions options;
    ShareHandle share;   // null when libcurl could not make one: nothing is shared then
    mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

}  // namespace larkspin::http
