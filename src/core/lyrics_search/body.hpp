#pragma once
// Reading a lyrics service's answer: whole, in memory, under one cap, as bytes,
// UTF-8 text or one JSON value. Blocks the calling thread.
#include <cstdint>
#include <string>

#include <tl/expected.hpp>

#include "core/http/client.hpp"
#include "core/lyrics_search/error.hpp"
#include "core/wire/value.hpp"

namespace larkspin::lyrics_search {

// 4 MiB: a page or answer larger than this is refused, exactly this much is read.
inline constexpr std::uint64_t kBodyCap = 4'194'304;

// The body. A declared length over the cap fails before any byte is read
// ("response advertises N bytes, over cap of 4194304"); a body that grows past
// it fails at that piece ("response exceeded body cap of 4194304"); both
// ProviderFailed. A failed read is Http.
tl::expected<std::string, SyncedLyricsError> read_body(http::Response& response);

// read_body, then the bytes must be UTF-8 (ProviderFailed "response is not valid
// utf-8: " and where the fault is).
tl::expected<std::string, SyncedLyricsError> read_text(http::Response& response);

// read_body, then one JSON value with nothing but white space after it (Json).
tl::expected<wire::Value, SyncedLyricsError> read_json(http::Response& response);

}  // namespace larkspin::lyrics_search
