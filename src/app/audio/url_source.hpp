#pragma once
// The byte source of the decoder's URL loads: the HTTP stream source, seekable
// through ranges, recorded into the stream cache when the load names a target.
// A station read this way (no live path in this run) has its in-stream titles
// published as the now-playing record.
#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "app/audio/sources/url_sources.hpp"
#include "core/audio/engine/now_playing_records.hpp"

namespace larkspin::audio {

// Runs on the decoder thread; `publish` is called there too, from reads.
tl::expected<UrlSource, std::string> open_url_source(const UrlRequest& request,
                                                     const std::function<void(const RadioMetadata&)>& publish);

}  // namespace larkspin::audio
