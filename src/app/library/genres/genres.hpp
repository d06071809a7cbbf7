#pragma once
// The genre view's listings: the genres with their track counts and covers, and
// one genre with its tracks. Read only. Blocking (statements, thumbnail
// checks): call on the blocking pool.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/genres/genre_records.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::library::genres {

// Genres that hold an available track (of `library_id` when given), in FOLD
// order of their canonical names.
tl::expected<GenrePage, AppError> list_genres(const AppState& state, std::optional<std::int64_t> library_id);

// Fails with "genre not found" for an unknown id; a genre without available
// tracks answers an empty track list.
tl::expected<GenreDetail, AppError> get_genre_detail(const AppState& state, std::int64_t genre_id);

// The rows in their order with both thumbnail flags set. Blocking.
std::vector<GenreListItem> expand_rows(std::vector<GenreListItem> rows, const std::filesystem::path& artwork_dir);

}  // namespace larkspin::library::genres
