#pragma once
// Whether links still hold now: the stored proof, the server's digest and the
// local file's current whole-file digest must agree. Cached digests are never
// used here; every check reads the file. Blocking: run on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin::remote_library::reconciliation {

struct LinkRevalidationItem {
    std::string file_path;
    std::optional<std::string> verified_full_hash;
    std::optional<std::string> remote_full_hash;
    std::int64_t key = 0;  // the local track id
};

// Key to "still holds". Files are read one after another, each key at most once
// (its first item decides); an unreadable file is logged and does not hold.
// Fails with "reconciliation hash task failed: " when the hashing broke down.
tl::expected<std::unordered_map<std::int64_t, bool>, AppError> revalidate_links(
    const std::vector<LinkRevalidationItem>& items);

}  // namespace larkspin::remote_library::reconciliation
