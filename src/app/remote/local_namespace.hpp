#pragma once
// The local placeholder namespace: a playlist or share made on this side
// carries an id that starts "local:" until the server names it, so a server
// id can never be one of ours.
#include <string_view>

#include <tl/expected.hpp>

#include "app/remote/remote_error.hpp"
#include "app/remote/song_records.hpp"

namespace larkspin::remote {

// Its first six bytes are exactly "local:".
bool is_local_namespace_id(std::string_view id) noexcept;

}  // namespace larkspin::remote

namespace larkspin::remote::drain {

// The creation answer unchanged, or a Permanent failure when the server named
// the creation inside our placeholder namespace.
tl::expected<Created, RemoteRequestError> reject_local_namespace_id(Created created);

}  // namespace larkspin::remote::drain
