#pragma once
// The two byte-serving routes: a served track's file, whole or one byte range,
// with the transfer headers renderers expect; and a cover from the artwork
// folders. Both only read. Blocking (run on the server's blocking threads).
#include <cstdint>

#include "app/dlna/http/router.hpp"

namespace larkspin::dlna::http {

// GET "/stream/{track_id}": only available tracks that are not on a network share.
Response stream_track(const RouteCall& call);
// GET "/art/{hash}": the profile's artwork folder first, then the metadata one.
Response serve_art(const RouteCall& call);

// The complete 416 answer for a resource of `size` bytes.
Response range_not_satisfiable(std::uint64_t size);

}  // namespace larkspin::dlna::http
