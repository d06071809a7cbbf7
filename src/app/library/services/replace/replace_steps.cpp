/*
 * Carries out the file moves that finish or undo a staged replacement, and words their failures.
 * One step renames the staged copy to its destination; the undo removes that copy, returns the old
 * file and then clears the emptied work folders. Both moves look at the target first and then use
 * a rename that refuses to overwrite, so a file that turns up in between survives. Steps that can
 * fail return text, with an empty optional for success, and the last two helpers append such
 * follow-up failures to the first error.
 */
#include "app/library/services/replace/replace_steps.hpp"

#include "core/base/strings.hpp"
#include "core/io/no_replace_rename.hpp"

#include <system_error>
#include <vector>

namespace larkspin::library::replace {
namespace {

constexpr std::string_view kReplaceAppeared = " appeared in the meantime";

// Something at `path`, a dangling link included: a rename there would replace it.
bool replace_something_at(const std::filesystem::path& path) {
    std::error_code ec;
    // Absence may show as an error or as the type not_found without one, so both forms are
    // accepted as free.
    const auto status = std::filesystem::symlink_status(path, ec);
    // A path whose status cannot be read is treated as taken: never rename over it blindly.
    if (ec) return ec != std::errc::no_such_file_or_directory;
    return status.type() != std::filesystem::file_type::not_found;
}

std::string replace_path_text(const std::filesystem::path& path) { return path.string(); }

enum class ReplaceRename : std::uint8_t { Done, Taken, Failed };

// A rename that never replaces what stands at `to`, also when it appears after
// the caller looked.
ReplaceRename replace_rename_no_clobber(const std::filesystem::path& from, const std::filesystem::path& to,
                                        std::error_code& ec) {
    auto renamed = io::rename_no_replace(from, to);
    if (renamed) return ReplaceRename::Done;
    // `ec` stays untouched for Taken; callers read it only after Failed.
    if (renamed.error() == std::errc::file_exists) return ReplaceRename::Taken;
    ec = renamed.error();
    return ReplaceRename::Failed;
}

}  // namespace

std::filesystem::path path_with_extension_of(const std::filesystem::path& track_path,
                                             const std::filesystem::path& new_file) {
    std::filesystem::path out = track_path;
    // Only the last extension changes: "song.live.mp3" with "x.FLAC" becomes "song.live.flac". A
    // new file without an extension leaves "song.live".
    out.replace_extension(base::to_lower_ascii(new_file.extension().string()));
    return out;
}

std::optional<std::string> put_new_file_in_place(const ReplacePlan& plan, const std::filesystem::path& destination) {
    // An adopted file already stands at its destination, so there is nothing to move.
    if (!plan.new_copy) return std::nullopt;
    // When the extension is unchanged the destination is the track's old path, so the old file
    // must have been moved aside before this call or it would count as taken.
    if (replace_something_at(destination)) return replace_path_text(destination) + std::string(kReplaceAppeared);
    std::error_code ec;
    switch (replace_rename_no_clobber(*plan.new_copy, destination, ec)) {
        case ReplaceRename::Done: return std::nullopt;
        case ReplaceRename::Taken: return replace_path_text(destination) + std::string(kReplaceAppeared);
        case ReplaceRename::Failed: break;
    }
    return "put the new file in place: " + ec.message();
}

std::optional<std::string> roll_back(const ReplacePlan& plan, const std::filesystem::path& track_path,
                                     const std::filesystem::path& placed_path, bool placed) {
    std::vector<std::string> problems;
    // An adopted file has no copy and is left alone by the undo.
    if (plan.new_copy) {
        // Once placed, the copy is no longer at its staged path. It must go before the old file
        // returns: with an unchanged extension both use the same path, and the copy would block
        // the way back.
        const std::filesystem::path& copy = placed ? placed_path : *plan.new_copy;
        std::error_code ec;
        std::filesystem::remove(copy, ec);  // a missing file is no error for remove()
        if (ec && ec != std::errc::no_such_file_or_directory) {
            problems.push_back("the new copy could not be removed (" + ec.message() + ") and is at " +
                               replace_path_text(copy));
        }
    }

    // Kept rather than returned at once, so that the folder clean-up still runs and a problem with
    // the copy is reported too.
    std::optional<std::string> put_back_error;
    if (replace_something_at(track_path)) {
        put_back_error = replace_path_text(track_path) + std::string(kReplaceAppeared);
    } else {
        std::error_code ec;
        switch (replace_rename_no_clobber(plan.aside, track_path, ec)) {
            case ReplaceRename::Done: break;
            case ReplaceRename::Taken: put_back_error = replace_path_text(track_path) + std::string(kReplaceAppeared); break;
            case ReplaceRename::Failed: put_back_error = ec.message(); break;
        }
    }

    // Runs after both moves, since only they can empty the folders. An old file that could not go
    // back keeps its folder in place.
    remove_empty_work_folders(plan);

    if (put_back_error) {
        // Goes to the front, so the message opens with where the old file waits, ahead of any
        // trouble with the copy.
        problems.insert(problems.begin(), "the old file could not be put back (" + *put_back_error + "); it is at " +
                                              replace_path_text(plan.aside));
    }
    if (problems.empty()) return std::nullopt;
    std::string joined;
    for (const auto& problem : problems) {
        if (!joined.empty()) joined += "; ";
        joined += problem;
    }
    return joined;
}

void remove_empty_work_folders(const ReplacePlan& plan) {
    for (const auto& folder : plan.work_folders) {
        std::error_code ec;
        // `ec` is tested last because both queries write to it; a folder that cannot be read is
        // left standing.
        if (std::filesystem::is_directory(folder, ec) && std::filesystem::is_empty(folder, ec) && !ec) {
            // This remove does not recurse, so a file that arrives after the emptiness test keeps
            // the folder. Its error is dropped, as a leftover folder does not fail the caller.
            std::filesystem::remove(folder, ec);
        }
    }
}

// `message` is the failure that started the undo and stays first; a successful relink adds
// nothing.
std::string relink_failure_message(std::string_view message, const tl::expected<void, AppError>& relinked) {
    std::string out(message);
    if (!relinked) out += "; the track could not be pointed back: " + relinked.error().to_string();
    return out;
}

// `undone` has the form roll_back returns: empty leaves the message as it is, while "a" with "b"
// gives "a; b".
std::string join_errors(std::string_view message, const std::optional<std::string>& undone) {
    std::string out(message);
    if (undone) out += "; " + *undone;
    return out;
}

}  // namespace larkspin::library::replace
