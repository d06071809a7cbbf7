/*
 * Splits the joined artist credit into names, keeps the first 256 and joins them again into the
 * same record. The list from before the cut stays at hand because its size decides whether the ids
 * can be cut too and is the count the warning reports.
 */
#include "core/scanner/extract/credit_bound.hpp"

#include <string>
#include <vector>

#include "core/canonical/names.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/local_file.hpp"

namespace larkspin::scanner::extract {
namespace {

constexpr std::string_view kCreditBoundLogTarget = "larkspin::scanner::extract";
constexpr std::string_view kCreditSeparator = "; ";

}  // namespace

void bound_credits(ExtractedTrack& record, const std::filesystem::path& path) {
    if (!record.artist) return;
    const std::vector<std::string> names = canonical::split_values(*record.artist);
    if (names.size() <= kMaxCreditsPerTrack) return;
    std::string kept;
    for (std::size_t i = 0; i < kMaxCreditsPerTrack; ++i) {
        if (i > 0) kept += kCreditSeparator;
        kept += names[i];
    }
    record.artist = std::move(kept);
    // Ids are kept only when they pair with the names one for one.
    if (record.artist_mbids.size() == names.size()) {
        record.artist_mbids.resize(kMaxCreditsPerTrack);
    } else {
        // With unequal counts no id can be tied to a name, so a credit of 300 names with 299 ids
        // loses every id rather than keep some that belong to dropped artists.
        record.artist_mbids.clear();
    }
    log::warn(kCreditBoundLogTarget, "artist credit cut to its first names",
              {{"path", path_text(path)}, {"kept", kMaxCreditsPerTrack}, {"found", names.size()}});
}

}  // namespace larkspin::scanner::extract
