/*
 * Keeps a profile's avatar file and its avatar_hash column in step when a picture is set, cleared
 * or checked at start-up. Setting stages a file, writes the row and then renames the file into
 * place; clearing renames the file aside, nulls the row and then deletes the file. File steps run
 * through as_task and row changes through update; both ask the fault hook first and report
 * failures as AppError values. set_avatar and clear_avatar hold the profile switch lock from the
 * existence check to the final load_dto.
 */
#include "app/profiles/pictures.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <mutex>
#include <vector>

#include "app/profiles/avatar_files.hpp"
#include "app/state/app_state.hpp"
#include "core/base/blocking_task.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/logging/log.hpp"
#include "core/repository/profiles.hpp"

namespace larkspin::profile_avatar {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPicturesLogTarget = "larkspin::profiles::avatar";
constexpr std::string_view kReadHash = "SELECT avatar_hash FROM profile WHERE id = ?";
constexpr std::string_view kWriteHash = "UPDATE profile SET avatar_hash = ? WHERE id = ?";
constexpr std::string_view kClearHash = "UPDATE profile SET avatar_hash = NULL WHERE id = ?";
constexpr std::string_view kAllRows = "SELECT id, avatar_hash FROM profile";

using Hash = std::optional<std::string>;

// One profile's stored picture digest, read by column name: a value of another
// type fails the pass instead of being compared as the text of its bytes.
struct PictureRow {
    std::int64_t id = 0;
    Hash avatar_hash;
};

// The names here must match the columns kAllRows selects, so a renamed column has to change in
// both places.
constexpr auto describe(wire::Tag<PictureRow>) {
    return wire::record<PictureRow>("PictureRow", wire::field("id", &PictureRow::id),
                                    wire::field("avatar_hash", &PictureRow::avatar_hash));
}

// Tells an unfinished task from an ordinary failure by the message prefix alone. The texts built
// in as_task must keep this prefix; otherwise set_avatar would take an unfinished rename for a
// failed one and undo the row.
bool is_join_failure(const AppError& e) {
    const auto* other = e.as<AppError::Other>();
    return other != nullptr && other->message.starts_with("avatar task join: ");
}

// A step's injected failure, if the test seam asks for one.
std::optional<std::string> injected(const FaultHook& fault, Step step) { return fault ? fault(step) : std::nullopt; }

AppError injected_io(std::string text) { return AppError(IoError{std::move(text), {}}); }
AppError injected_db(std::string text) { return AppError(DatabaseError{std::move(text)}); }

// Runs one file step the way a blocking task runs: a step that throws did not
// complete, and its caller learns only that.
template <class Fn>
auto as_task(const FaultHook& fault, Step step, Fn&& fn) -> decltype(fn()) {
    try {
        // The hook is asked inside the try block, so an exception from it takes the same path as
        // one from the step. A text it returns becomes an ordinary I/O error, which
        // is_join_failure does not match.
        if (auto text = injected(fault, step)) return tl::unexpected(injected_io(std::move(*text)));
        return fn();
    } catch (const std::exception& e) {
        return tl::unexpected(AppError::other(std::string("avatar task join: task failed: ") + e.what()));
    } catch (...) {
        return tl::unexpected(AppError::other("avatar task join: task failed"));
    }
}

tl::expected<bool, AppError> profile_exists(db::Pool& app_pool, std::int64_t id) {
    auto found = ProfileRepository(app_pool).exists(id);
    if (!found) return tl::unexpected(AppError(found.error()));
    return *found;
}

// A missing row reads as an empty Hash and not as an error, so set_avatar checks that the profile
// exists before it calls this.
tl::expected<Hash, AppError> read_hash(db::Pool& app_pool, std::int64_t id) {
    auto read = app_pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<Hash, DatabaseError> {
        auto stmt = conn.bound(kReadHash, id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::nullopt;
        return (*stmt)->column_text(0);
    });
    if (!read) return tl::unexpected(AppError(read.error()));
    return *read;
}

// Runs an UPDATE and answers the number of rows it changed.
template <class... Values>
tl::expected<std::int64_t, AppError> update(db::Pool& app_pool, const FaultHook& fault, Step step,
                                            std::string_view sql, const Values&... values) {
    // An injected failure returns before a connection is taken, so the row keeps its value.
    if (auto text = injected(fault, step)) return tl::unexpected(injected_db(std::move(*text)));
    auto done = app_pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.bound(sql, values...);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto r = (*stmt)->run(); !r) return tl::unexpected(r.error());
        // SQLite keeps this count per connection, so it is read inside the same with_connection
        // call as the UPDATE. A row set to the value it already had still counts: clearing a
        // profile without a picture gives 1, and 0 means that no row has the id.
        return conn.changes();
    });
    if (!done) return tl::unexpected(AppError(done.error()));
    return *done;
}

// Answers with the hash it was given and does not look at the row count, so an id without a row is
// no error here. clear_avatar needs that count and calls update directly.
tl::expected<Hash, AppError> write_hash(db::Pool& app_pool, const FaultHook& fault, Step step, std::int64_t id,
                                        const Hash& hash) {
    // Borrows the text of `hash`, which outlives the update. An empty Hash is passed on as
    // nullopt, which lets a revert restore a row that had no digest.
    const std::optional<std::string_view> value = hash ? std::optional<std::string_view>(*hash) : std::nullopt;
    auto done = update(app_pool, fault, step, kWriteHash, value, id);
    if (!done) return tl::unexpected(done.error());
    return hash;
}

// The result of unlink is ignored on purpose of its callers: they are already returning an earlier
// error, and a file that is missing or cannot be deleted must not replace it.
void remove_quietly(const fs::path& file) { ::unlink(file.c_str()); }

}  // namespace

tl::expected<ProfileDto, AppError> load_dto(AppState& state, std::int64_t profile_id) {
    // The result has two layers: the outer one fails when the query fails, the inner one is empty
    // when no row has the id.
    auto profile = ProfileRepository(state.app_pool()).get(profile_id);
    if (!profile) return tl::unexpected(AppError(profile.error()));
    if (!*profile) return tl::unexpected(AppError(AppError::ProfileNotFound{profile_id}));
    return ProfileDto::from_profile(**profile, state.paths());
}

tl::expected<ProfileDto, AppError> set_avatar(AppState& state, std::int64_t profile_id, const std::string& file_path,
                                              const FaultHook& fault) {
    // Converted before the lock: a slow picture holds nobody up.
    auto picture = as_task(fault, Step::ReadPicture, [&] { return load_picture_file(file_path); });
    if (!picture) {
        // An unfinished task says nothing about the picture itself, so it is not logged as a
        // refusal. The caller gets the error either way.
        if (!is_join_failure(picture.error())) {
            log::warn(kPicturesLogTarget, "profile picture refused",
                      {{"profile_id", profile_id}, {"error", picture.error().to_string()}});
        }
        return tl::unexpected(picture.error());
    }

    // Held until the function returns, so no other holder of this lock can change the row between
    // reading `previous` and putting it back.
    std::lock_guard switch_guard(state.profile_switch_lock());
    db::Pool& app_pool = state.app_pool();
    auto exists = profile_exists(app_pool, profile_id);
    if (!exists) return tl::unexpected(exists.error());
    if (!*exists) return tl::unexpected(AppError(AppError::ProfileNotFound{profile_id}));
    // Read before the row is overwritten, because this is the only copy of the old digest that a
    // revert can use.
    auto previous = read_hash(app_pool, profile_id);
    if (!previous) return tl::unexpected(previous.error());

    const auto& paths = state.paths();
    auto staged = as_task(fault, Step::Stage, [&] { return stage_picture(paths, profile_id, *picture); });
    if (!staged) return tl::unexpected(staged.error());

    // The row is written while the old picture is still in place, so a failure here only has to
    // drop the staged file. With old digest A and new digest B, a good run takes the row from A to
    // B and then renames the file; a failed rename takes the row back to A beside the untouched
    // old file.
    if (auto written = write_hash(app_pool, fault, Step::WriteRow, profile_id, staged->digest); !written) {
        remove_quietly(staged->partial);
        return tl::unexpected(written.error());
    }

    auto committed = as_task(fault, Step::Commit, [&] { return commit_file(staged->partial, paths.profile_avatar_path(profile_id)); });
    if (!committed) {
        // A task that did not complete may have renamed or not: leave the row and the
        // set-aside file for the start-up pass, which follows the file.
        if (is_join_failure(committed.error())) return tl::unexpected(committed.error());
        remove_quietly(staged->partial);
        // The caller gets the commit error even when this revert fails too. The row then keeps the
        // new digest beside the old file until the start-up pass corrects it from the file.
        if (auto reverted = write_hash(app_pool, fault, Step::RevertRow, profile_id, *previous); !reverted) {
            log::warn(kPicturesLogTarget, "profile picture: the row could not be put back",
                      {{"profile_id", profile_id}, {"revert", reverted.error().to_string()}});
        }
        return tl::unexpected(committed.error());
    }
    return load_dto(state, profile_id);
}

tl::expected<ProfileDto, AppError> clear_avatar(AppState& state, std::int64_t profile_id, const FaultHook& fault) {
    std::lock_guard switch_guard(state.profile_switch_lock());
    db::Pool& app_pool = state.app_pool();
    auto exists = profile_exists(app_pool, profile_id);
    if (!exists) return tl::unexpected(exists.error());
    if (!*exists) return tl::unexpected(AppError(AppError::ProfileNotFound{profile_id}));

    const auto& paths = state.paths();
    const auto avatar = paths.profile_avatar_path(profile_id);
    const auto partial = aside_path(paths, profile_id);
    auto aside = as_task(fault, Step::MoveAside, [&] { return move_aside(avatar, partial); });
    if (!aside) return tl::unexpected(aside.error());
    // With any other answer this call has set no file aside, so both the put-back and the delete
    // below are skipped.
    const bool moved = *aside == Aside::Moved;

    auto cleared = update(app_pool, fault, Step::ClearRow, kClearHash, profile_id);
    // A count of 0 means the row vanished after the existence check. It is handled like a failed
    // update, so the picture goes back first and the caller then gets ProfileNotFound.
    if (!cleared || *cleared == 0) {
        if (moved) {
            // Reverses move_aside by renaming in the other direction. If that fails it is only
            // logged, and the caller still gets the reason the clear failed.
            auto back = as_task(fault, Step::PutBack, [&] { return commit_file(partial, avatar); });
            if (!back) {
                log::warn(kPicturesLogTarget, "profile picture: the file could not be put back",
                          {{"profile_id", profile_id}, {"back", back.error().to_string()}});
            }
        }
        if (!cleared) return tl::unexpected(cleared.error());
        return tl::unexpected(AppError(AppError::ProfileNotFound{profile_id}));
    }
    // The row is already NULL here, so the clear has taken effect: a failed delete is only logged
    // and the profile is returned as usual.
    if (moved) {
        auto deleted = as_task(fault, Step::DeleteAside, [&]() -> tl::expected<void, AppError> {
            // errno is read at once, before another call can overwrite it.
            if (::unlink(partial.c_str()) != 0) return tl::unexpected(AppError(IoError::from({errno, std::generic_category()})));
            return {};
        });
        if (!deleted) {
            // The start-up sweep deletes it later.
            log::warn(kPicturesLogTarget, "profile picture: the removed file was left aside",
                      {{"profile_id", profile_id}, {"err", deleted.error().to_string()}});
        }
    }
    return load_dto(state, profile_id);
}

tl::expected<void, AppError> reconcile_rows(db::Pool& app_pool, const AppPaths& paths, const FaultHook& fault) {
    using Row = std::pair<std::int64_t, Hash>;
    // Copies all rows into memory, so the connection is held only for the query and not during the
    // file work that follows.
    auto rows = app_pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<Row>, DatabaseError> {
        auto stmt = conn.bound(kAllRows);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<Row> out;
        auto read = db::each_row<PictureRow>(**stmt, [&out](PictureRow&& row) {
            out.emplace_back(row.id, std::move(row.avatar_hash));
        });
        if (!read) return tl::unexpected(read.error());
        return out;
    });
    if (!rows) return tl::unexpected(AppError(rows.error()));

    // This step uses run_blocking_task and not as_task, so a failure arrives as plain text in
    // fixes.error() and is given the join prefix below.
    auto fixes = base::run_blocking_task([&] {
        (void)injected(fault, Step::Reconcile);
        return diff_rows(*rows, paths);
    });
    if (!fixes) return tl::unexpected(AppError::other("avatar task join: task failed: " + fixes.error()));
    for (const auto& fix : *fixes) {
        // The empty hook keeps fault injection out of these writes, although they pass
        // Step::WriteRow. The first write that fails ends the pass, and the fixes after it are not
        // tried.
        if (auto done = write_hash(app_pool, {}, Step::WriteRow, fix.profile_id, fix.avatar_hash); !done) {
            return tl::unexpected(done.error());
        }
        log::info(kPicturesLogTarget, "profile picture: row put back in step with its file", {{"profile_id", fix.profile_id}});
    }
    return {};
}

}  // namespace larkspin::profile_avatar

namespace larkspin::profile_pictures {

void reconcile(AppState& state) {
    if (auto done = profile_avatar::reconcile_rows(state.app_pool(), state.paths()); !done) {
        // The setup step's own record: it is the step that goes on without the pass.
        log::warn("larkspin_lib::startup::setup", "profile pictures: could not be checked against their rows",
                  {{"err", done.error().to_string()}});
    }
}

}  // namespace larkspin::profile_pictures
