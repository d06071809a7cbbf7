/*
 * Compares proposed tag values with what each file holds now and keeps only the entries worth
 * showing. The paths are all looked up first, so a database error ends the preview before a file
 * is read; the comparisons then run together in one blocking task. `paths` and `changes` run in
 * parallel, index by index.
 */
#include "app/library/tag_workshop/preview.hpp"

#include "app/library/tag_workshop/file_steps.hpp"
#include "core/base/blocking_task.hpp"
#include "core/scanner/extract/file_credits.hpp"

namespace larkspin::tag_workshop {

namespace {

// The album artist the file carries now; empty when it cannot be read.
std::string file_album_artist(const std::string& path) {
    auto credits = scanner::extract::artist_credits_of_file(path);
    return credits ? std::move(credits->album_artist) : std::string();
}

// None means there is nothing to tell: the comparison plans no change and no value is refused. A
// track without a path and a file that fails to read both return early with an error and no diffs;
// in the second case `invalid` has already been set.
std::optional<PreviewRow> preview_one(const TrackChange& change, const std::optional<std::string>& path) {
    PreviewRow entry{change.track_id, path.value_or(""), {}, std::nullopt, std::nullopt};
    if (!path) {
        entry.error = std::string(kTrackNotFound);
        return entry;
    }
    // A refused value is reported with the comparison, not instead of it.
    entry.invalid = tagio::first_invalid_value(change.values);
    auto current = read_file_values(*path);
    if (!current) {
        entry.error = std::move(current.error());
        return entry;
    }
    // An album artist that cannot be read goes in as an empty string and does not turn the row
    // into an error.
    entry.diffs = tag_value::planned_changes(*current, change.values, file_album_artist(*path));
    if (entry.diffs.empty() && !entry.invalid) return std::nullopt;
    return entry;
}

}  // namespace

tl::expected<std::vector<PreviewRow>, AppError> preview_changes(const AppState& state, std::int64_t profile_id,
                                                                 const std::vector<TrackChange>& changes) {
    auto repo = profile_repo(state, profile_id);
    if (!repo) return tl::unexpected(std::move(repo.error()));
    std::vector<std::optional<std::string>> paths;
    paths.reserve(changes.size());
    for (const auto& change : changes) {
        auto path = local_file_path(repo->pool(), change.track_id);
        if (!path) return tl::unexpected(AppError(std::move(path.error())));
        paths.push_back(std::move(*path));
    }
    // The file reads run as one blocking task; one that throws did not complete.
    auto compared = base::run_blocking_task([&] {
        std::vector<PreviewRow> previews;
        for (std::size_t i = 0; i < changes.size(); ++i)
            if (auto entry = preview_one(changes[i], paths[i])) previews.push_back(std::move(*entry));
        return previews;
    });
    if (!compared) return tl::unexpected(AppError::other("tag workshop preview join: " + compared.error()));
    return std::move(*compared);
}

}  // namespace larkspin::tag_workshop
