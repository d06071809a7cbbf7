#pragma once
// The outcome of one chapter lookup of a podcast episode, and the failure form a
// failed fetch turns into: a code for the interface and whether trying again
// later may help.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/podcast/chapter.hpp"
#include "app/podcast/fetch_failure.hpp"

namespace larkspin::podcast {

struct ChapterLookup {
    std::optional<std::vector<Chapter>> chapters;  // none in the failure form
    std::optional<std::string> failure;            // the failure code; none on success
    bool settled = true;                           // final: every success and every permanent failure

    // Offline and passing failures (unreached, HTTP 408/425/429/5xx) are not
    // settled; every other failure is. Never fails.
    static ChapterLookup failed(const FetchError& error);

    bool operator==(const ChapterLookup&) const = default;
};

}  // namespace larkspin::podcast
