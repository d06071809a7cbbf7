#pragma once
// Keeping the backup folder tidy for one profile: finished archives beyond the
// retention count go (newest kept), unfinished ones older than a day go. A name
// belongs to the profile only when its prefix ("<stem>-") is followed by exactly
// the run's 19-character stamp and ".larkspin" (or that archive's partial name),
// so the sweep of "work" never touches the archives of "work-2". Blocking.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace larkspin::backup {

inline constexpr std::string_view kArchiveExtension = ".larkspin";

// "2026-12-16T06-10-00": the run's UTC time as archive names carry it.
std::string archive_stamp(std::int64_t unix_ms);
// Whether `text` has the shape of archive_stamp's answer.
bool is_archive_stamp(std::string_view text);

// The archive's name: "<stem>-<stamp>.larkspin".
std::string archive_name(std::string_view stem, std::string_view stamp);

// Deletes the finished archives of the profile whose names start with `prefix`
// ("<stem>-") after the `retention` newest (none deleted without a count) and its unfinished ones last written more than 86,400 s ago.
// Answers how many finished archives it deleted; an unreadable folder answers 0.
// Never fails.
std::uint64_t sweep_backup_folder(const std::filesystem::path& folder, std::string_view prefix,
                                  std::optional<std::uint64_t> retention);

}  // namespace larkspin::backup
