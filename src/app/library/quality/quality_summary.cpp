/*
 * Turns the per-verdict counts into the summary by walking kVerdicts rather than the map, which
 * fixes the order and fills gaps with 0.
 */
#include "app/library/quality/quality_summary.hpp"

namespace larkspin::library::quality {

QualitySummary summary_figures(const std::map<std::string, std::int64_t>& counts,
                                   std::optional<std::int64_t> last_analyzed_at) {
    QualitySummary out;
    out.last_analyzed_at = last_analyzed_at;
    std::int64_t pending = 0;
    for (const std::string_view verdict : kVerdicts) {
        const auto found = counts.find(std::string(verdict));
        const std::int64_t count = found == counts.end() ? 0 : found->second;
        out.verdicts.push_back(QualityVerdictCount{std::string(verdict), count});
        // With lossy 30, pending 5 and consistent 20, lossless is 25 and measured is 20.
        if (verdict == "lossy" || verdict == "not_measured") continue;
        out.lossless += count;
        if (verdict == "pending") pending = count;
    }
    out.measured = out.lossless - pending;
    return out;
}

}  // namespace larkspin::library::quality
