#pragma once
// The history view of the tag workshop: the newest batches with their counts,
// and the files of one batch with every field's old and new value. Read-only;
// the statements and records are the journal's. Blocking.
#include <cstdint>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/library/tag_workshop/journal.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::tag_workshop {

// The newest batches of the profile `profile_id`, which must be the active one.
tl::expected<std::vector<journal::WorkshopBatchSummary>, AppError> list_batches(const AppState& state,
                                                                        std::int64_t profile_id);

// The files of one batch; an unknown batch has none.
tl::expected<std::vector<journal::JournalFile>, AppError> batch_files(const AppState& state, std::int64_t profile_id,
                                                                      std::int64_t batch_id);

}  // namespace larkspin::tag_workshop
