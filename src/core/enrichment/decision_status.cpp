/*
 * Turns a decision status into its stored text and back through one table, so both directions
 * agree as long as the table follows the enum's order.
 */
#include "core/enrichment/decision_status.hpp"

#include <array>

#include "core/wire/codec.hpp"

namespace larkspin::enrichment {
namespace {

constexpr std::array<std::string_view, 4> kStatusTexts = {"applied", "review", "rejected", "no_match"};
constexpr std::string_view kUnknownStatus = "unknown decision status ";

}  // namespace

// Indexes without a bounds check: `status` has to be one of the four enumerators.
std::string_view status_text(DecisionStatus status) { return kStatusTexts[std::size_t(status)]; }

tl::expected<DecisionStatus, std::string> parse_decision_status(std::string_view text) {
    for (std::size_t i = 0; i < kStatusTexts.size(); ++i)
        if (kStatusTexts[i] == text) return DecisionStatus(i);
    // The JSON string form quotes it and escapes quotes, backslashes and controls.
    return tl::unexpected(std::string(kUnknownStatus) + wire::to_json(std::string(text)));
}

}  // namespace larkspin::enrichment
