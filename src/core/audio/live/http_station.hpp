#pragma once
// The ingest's connection to a plain station: the HTTP stream source opened
// without seeking or cache, with the title listener that records title marks.
#include <functional>
#include <memory>
#include <string>

#include <tl/expected.hpp>

#include "core/audio/live/station_source.hpp"

namespace larkspin::live {

// Opens stations through the HTTP stream source; `offline` is the process-wide
// switch (empty: never offline). Redirects follow the station's redirect rule
// (redirect_policy, its flag from the station's own address). Errors are the
// source's own texts.
StationOpener http_station_opener(std::function<bool()> offline);

}  // namespace larkspin::live
