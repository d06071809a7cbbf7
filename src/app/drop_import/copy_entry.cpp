/*
 * Copies one planned file under the first name that is free, then puts its companions beside it.
 * copy_entry examines the planned name and then numbered ones in turn; each is free, already holds
 * the same bytes, or is taken by something else. The name that ends the search, whether written
 * now or found there, also names the companions. A failed main file leaves its companions
 * uncopied.
 */
#include "app/drop_import/copy_entry.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>

#include "app/drop_import/log_target.hpp"
#include "app/drop_import/lossy_text.hpp"
#include "app/drop_import/safe_copy.hpp"
#include "core/logging/log.hpp"

namespace larkspin::drop_import {
namespace {

namespace fs = std::filesystem;

void copy_entry_failed(const fs::path& from, std::string_view err, DropImportResult& report) {
    log::warn(kLogTarget, "drop import: copy failed", {{"from", from.string()}, {"err", err}});
    ++report.errors;
}

// Reads until `buffer` is full or the file ends; -1 on a read error.
ssize_t copy_entry_read_full(int fd, std::span<char> buffer) {
    std::size_t got = 0;
    // One read may return fewer bytes than asked, so short reads are joined here. Otherwise two
    // equal files read in different portions would give unequal counts below and look different.
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Whether two files hold the same bytes; any read failure answers no, so the
// copy goes on to a numbered name rather than skipping a file it cannot compare.
bool copy_entry_same_bytes(const fs::path& a, const fs::path& b) {
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
    const int fb = fa < 0 ? -1 : ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    bool same = fa >= 0 && fb >= 0;
    std::array<char, 64 * 1024> ba{};
    std::array<char, 64 * 1024> bb{};
    // Two equal files of 100,000 bytes take three rounds: 65,536 bytes, 34,464 bytes, then 0 from
    // both, which ends the loop with same still true.
    while (same) {
        const ssize_t na = copy_entry_read_full(fa, ba);
        const ssize_t nb = copy_entry_read_full(fb, bb);
        if (na < 0 || nb < 0 || na != nb) same = false;
        else if (na == 0) break;
        else same = std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) == 0;
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

enum class CandidateState { Free, AlreadyPresent, Taken };

tl::expected<CandidateState, std::string> copy_entry_examine(const fs::path& candidate, const fs::path& source,
                                                             std::uintmax_t source_size) {
    std::error_code ec;
    const auto status = fs::symlink_status(candidate, ec);
    // Tested before ec, since the library may set ec for a missing name too, and that is the good
    // case here.
    if (status.type() == fs::file_type::not_found) return CandidateState::Free;
    if (ec) return tl::make_unexpected(IoError::from(ec, candidate.string()).described());
    // symlink_status does not follow links, so a link, even a dangling one, or a folder of that
    // name counts as taken.
    if (status.type() != fs::file_type::regular) return CandidateState::Taken;
    const auto size = fs::file_size(candidate, ec);
    if (ec) return tl::make_unexpected(IoError::from(ec, candidate.string()).described());
    // An equal size alone would take another file of that length for this one and
    // leave the dropped file out without a word; the bytes decide.
    if (size == source_size && copy_entry_same_bytes(source, candidate)) return CandidateState::AlreadyPresent;
    return CandidateState::Taken;
}

void copy_entry_companions(const DropPlanEntry& entry, const fs::path& final_name, DropImportResult& report) {
    for (const auto& companion : entry.companions) {
        const fs::path extension = companion.extension();
        if (extension.native().size() < 2) continue;
        fs::path target = final_name;
        // SONG.lrc beside a track stored as Song (2).flac becomes Song (2).lrc; the companion's
        // own stem is dropped.
        target.replace_extension(extension);
        std::error_code ec;
        if (fs::exists(fs::symlink_status(target, ec))) {
            ++report.already_copied;
            continue;
        }
        if (auto copied = copy_via_temp(companion, target); copied)
            ++report.copied;
        else
            copy_entry_failed(companion, copied.error().described(), report);
    }
}

}  // namespace

// lossy_text keeps the numbered file name valid UTF-8 even when the planned one is not. Only the
// last extension is split off, so Live.tar.gz with n = 3 becomes Live.tar (3).gz, and a name
// ending in a lone dot loses the dot.
fs::path numbered_name(const fs::path& destination, int n) {
    const std::string stem = lossy_text(destination.filename().stem().native());
    const std::string dotted = destination.filename().extension().native();
    std::string name = stem + " (" + std::to_string(n) + ")";
    if (dotted.size() > 1) name += "." + lossy_text(std::string_view(dotted).substr(1));
    return destination.parent_path() / name;
}

void copy_entry(const DropPlanEntry& entry, DropImportResult& report) {
    // Held from the first look at a name to the last companion. std::mutex is not recursive, so
    // nothing called from here may call copy_entry.
    std::lock_guard lock(COPY_LOCK);
    struct stat source_stat {};
    if (::stat(entry.source.c_str(), &source_stat) != 0) {
        copy_entry_failed(entry.source, IoError::from_errno(errno, entry.source.string()).described(), report);
        return;
    }
    const auto source_size = static_cast<std::uintmax_t>(source_stat.st_size);

    fs::path candidate = entry.destination;
    std::optional<fs::path> final_name;
    for (int n = 1; !final_name;) {
        auto state = copy_entry_examine(candidate, entry.source, source_size);
        if (!state) {
            copy_entry_failed(entry.source, state.error(), report);
            return;
        }
        if (*state == CandidateState::Free) {
            if (auto copied = copy_via_temp(entry.source, candidate); !copied) {
                copy_entry_failed(entry.source, copied.error().described(), report);
                return;
            }
            ++report.copied;
            final_name = candidate;
        } else if (*state == CandidateState::AlreadyPresent) {
            ++report.already_copied;
            // n rises only for a taken name, so the planned name is tried first, then 2 to 99; the
            // 99th taken name raises n to 100 and ends the search.
            final_name = candidate;
        } else if (++n > kMaxNameNumber) {
            copy_entry_failed(entry.source, kNoFreeName, report);
            return;
        } else {
            // Built from the planned name each time, as numbering the last candidate would give
            // Track (2) (3).flac.
            candidate = numbered_name(entry.destination, n);
        }
    }
    copy_entry_companions(entry, *final_name, report);
}

}  // namespace larkspin::drop_import
