/*
 * Proves links again from the files themselves, on a blocking task that fills a map from key to
 * verdict. The two stored digests are compared before the file is opened, so a link they already
 * contradict costs no read.
 */
#include "app/remote_library/reconcile/link_revalidation.hpp"

#include <exception>
#include <string_view>

#include "app/remote/full_digest.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/strings.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/file_hash.hpp"

namespace larkspin::remote_library::reconciliation {

namespace {

constexpr std::string_view kRevalidateLogTarget = "larkspin::remote::links";

bool usable(const std::optional<std::string>& digest) {
    return digest && remote::catalogue::is_full_digest(*digest);
}

bool file_still_matches(const LinkRevalidationItem& item) {
    // Either digest missing or malformed, or the two differing, settles the answer here. Case is
    // ignored because hex digits may be spelled either way.
    if (!usable(item.verified_full_hash) || !usable(item.remote_full_hash) ||
        !base::equals_ignore_ascii_case(*item.verified_full_hash, *item.remote_full_hash))
        return false;
    auto digest = scanner::extract::full_file_hash(item.file_path);
    if (!digest) {
        log::warn(kRevalidateLogTarget, "playlist conversion could not revalidate local track",
                  {{"local_track_id", item.key}, {"error", digest.error().display()}});
        return false;
    }
    return remote::catalogue::is_full_digest(*digest) &&
           base::equals_ignore_ascii_case(*digest, *item.verified_full_hash);
}

}  // namespace

tl::expected<std::unordered_map<std::int64_t, bool>, AppError> revalidate_links(
    const std::vector<LinkRevalidationItem>& items) {
    std::unordered_map<std::int64_t, bool> valid;
    auto checked = base::run_blocking_task([&] {
        for (const auto& item : items) {
            // Tested before the call because emplace would evaluate its argument, and so hash the
            // file, even for a key already present. Keys 7, 7, 9 lead to two checks.
            if (valid.contains(item.key)) continue;
            valid.emplace(item.key, file_still_matches(item));
        }
    });
    if (!checked) return tl::unexpected(AppError::other("reconciliation hash task failed: " + checked.error()));
    return valid;
}

}  // namespace larkspin::remote_library::reconciliation
