#pragma once
// The plain HTTP(S) byte source that URL loads read from: one blocking GET whose
// body is read as it arrives, redirects followed (http and https only, at most
// five), no Icy metadata, no range requests and no playlists. The source reads
// forward only.
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "core/media/read_seek.hpp"

namespace larkspin::http_get {

struct Response {
    std::unique_ptr<media::ReadSeek> body;
    std::optional<std::string> content_type;
};

// Connects, sends the request and reads the status and headers. Errors: "http get: …"
// for connection and protocol failures, "http status N" for a status other than 2xx.
// Blocks the caller (at most about 15 s per network step).
tl::expected<Response, std::string> open(const std::string& url);

}  // namespace larkspin::http_get
