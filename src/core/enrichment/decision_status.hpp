#pragma once
// The state of an enrichment decision, stored as its text in the status columns
// of musicbrainz_album and musicbrainz_artist.
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::enrichment {

// Applied: confident (an album) or accepted by the user (an artist). Review:
// waiting for the user. Rejected: never proposed again on its own. NoMatch:
// nothing plausible; asked again after a while.
enum class DecisionStatus : std::uint8_t { Applied, Review, Rejected, NoMatch };
using MatchStatus = DecisionStatus;

// "applied", "review", "rejected", "no_match".
std::string_view status_text(DecisionStatus status);

// The status whose text is exactly `text`; else `unknown decision status "…"`.
tl::expected<DecisionStatus, std::string> parse_decision_status(std::string_view text);

}  // namespace larkspin::enrichment
