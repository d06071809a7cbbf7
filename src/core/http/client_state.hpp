#pragma once
// What the copies of one client share: its options, a few idle transfer handles
// whose multi handles keep their connections open, so that a series of requests
// to one server reuses its connection, and one libcurl share handle for name
// lookups and TLS sessions. Included only by this module's sources.
// Any thread may use it: the idle handles are taken and given back under a
// mutex, so each connection serves one transfer on one thread at a time (libcurl
// does not support sharing its connection cache itself between threads); libcurl
// takes the share's locks around the rest.
#include <array>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/http/client.hpp"
#include "core/http/curl_handles.hpp"

namespace larkspin::http {

struct TransferHandles {
    EasyHandle easy;
    MultiHandle multi;
};

struct ClientState {
    explicit ClientState(ClientOptions options_in);
    ~ClientState();
    ClientState(const ClientState&) = delete;
    ClientState& operator=(const ClientState&) = delete;

    // An idle pair, reset to no options, whose multi handle may hold an open
    // connection; none when there is none.
    std::optional<TransferHandles> take_idle() const;
    // Keeps the pair of a transfer that ended cleanly (it must be out of its multi
    // handle), or closes it when enough are idle already.
    void give_back(TransferHandles handles) const;

    ClientOptions options;
    ShareHandle share;   // null when libcurl could not make one: nothing is shared then
    mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

private:
    mutable std::mutex idle_mutex_;
    mutable std::vector<TransferHandles> idle_;
};

}  // namespace larkspin::http
