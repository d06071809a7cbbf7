// Classification: a listed file is read again when it is new, when the scan is
// deep, when its size or modification time changed (or cannot be read), or when
// a backfill pass needs it; every other file is skipped without being opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/scan/folder_scan.hpp"
#include "app/scan/parallel_each.hpp"
#include "app/scan/scan_events.hpp"
#include "app/scan/share_walk.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/file_identity.hpp"
#include "core/scanner/extract/local_file.hpp"
#include "core/text/path_relate.hpp"

namespace larkspin::scan::folder {
namespace {

using progress::BackfillKind;

constexpr std::string_view kClassifyRefusedName = "file left out of the scan";
constexpr std::string_view kClassifyUnreadablePart = "part of a library folder cannot be read; its tracks are kept";

// Size and modification time as the reader stores them.
KnownFile classify_facts_of(const struct stat& info) {
    return KnownFile{scanner::extract::stored_modified_ms(info.st_mtim), static_cast<std::int64_t>(info.st_size)};
}

std::optional<KnownFile> classify_stat(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return classify_facts_of(info);
}

// One folder of the listing held open for looking up its files by name: the
// kernel then resolves one name per file instead of the whole path each time,
// which on a rescan is most of the work of these calls.
class ClassifyFolder {
public:
    explicit ClassifyFolder(std::string_view folder) {
        if (!folder.empty()) fd_ = ::open(std::string(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ClassifyFolder(const ClassifyFolder&) = delete;
    ClassifyFolder& operator=(const ClassifyFolder&) = delete;
    ~ClassifyFolder() {
        if (fd_ >= 0) ::close(fd_);
    }

    // As classify_stat of `path`, whose folder this is and whose name is `name`.
    std::optional<KnownFile> stat(const std::string& path, const char* name) const {
        if (fd_ < 0) return classify_stat(path);
        struct stat info {};
        if (::fstatat(fd_, name, &info, 0) != 0) return std::nullopt;
        return classify_facts_of(info);
    }

private:
    int fd_ = -1;
};

// Where the file name of a path's text starts: after its last separator.
std::size_t classify_name_start(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// A share file's size and time as its listing gave them.
std::optional<KnownFile> classify_listed(const netlib_scan::NetworkWalk& walk, const std::string& path) {
    const auto found = walk.facts.find(path);
    if (found == walk.facts.end()) return std::nullopt;
    return KnownFile{found->second.modified_ms, static_cast<std::int64_t>(found->second.size)};
}

// The passes that read every listed file of the folder once.
bool classify_every_file_needed(const FolderScan& scan) {
    return scan.needed(BackfillKind::Tag) || scan.needed(BackfillKind::Genre) || scan.needed(BackfillKind::Totals) ||
           scan.needed(BackfillKind::Artist) || scan.needed(BackfillKind::Cover);
}

bool classify_unchanged(const FolderScan& scan, const std::string& path, const KnownFile& stored,
                        const KnownFile& current, bool every_file_needed) {
    if (current.size != stored.size || current.modified != stored.modified) return false;
    if (scan.needed(BackfillKind::Rg) && scan.rg_missing.contains(path)) return false;
    return !every_file_needed && !scan.suspect.contains(path);
}

// Files whose names are not UTF-8 never reach classification (stored as text,
// their paths would name files that do not exist); so that none is lost without
// a word, each is an error the user can mend by renaming it, named at warning level.
void classify_refused_names(FolderScan& scan) {
    for (const auto& file : scan.refused_names) {
        log::warn(kFolderLogTarget, kClassifyRefusedName,
                  {{"folder_id", scan.folder_id},
                   {"path", scanner::extract::refused_name_text(file)},
                   {"error", std::string(scanner::extract::kRefusedNameReason)}});
        ++scan.summary.errors;
    }
}

// The damaged files and the folders of too long a path that the walk gave up on
// are errors too, each named with its reason: one would otherwise just be
// missing from a scan that reports no error, where the same damage in a file
// read later counts as one.
void classify_left_out(FolderScan& scan) {
    for (const auto& file : scan.left_out) {
        log::warn(kFolderLogTarget, file.message, {{"folder_id", scan.folder_id},
                                                   {"path", scanner::extract::path_text(file.path)},
                                                   {"error", file.reason}});
        ++scan.summary.errors;
    }
}

// Files per turn of a fact-reading worker; the scan's cancellation is looked at
// between turns.
constexpr std::size_t kClassifyFactsTurn = 256;

// For each listed local file the folder holds a row for, its size and time now.
// A rescan of an unchanged library spends most of its time on these calls, one
// file system call per file, so they are made by one worker per core before the
// files are classified in list order. An entry left unread (cancelled first)
// reads as none in `read`.
struct ClassifyFacts {
    std::vector<std::optional<KnownFile>> current;
    std::vector<std::uint8_t> read;
};

// The listing in runs of files of one folder (the walk lists a folder's files
// together), cut to at most a turn each: [begin, end) of every run.
std::vector<std::pair<std::size_t, std::size_t>> classify_folder_runs(const std::vector<std::string>& listed) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= listed.size(); ++i) {
        const bool cut = i == listed.size() || i - begin == kClassifyFactsTurn || [&] {
            const std::string& a = listed[begin];
            const std::string& b = listed[i];
            const std::size_t name = classify_name_start(a);
            return classify_name_start(b) != name || a.compare(0, name, b, 0, name) != 0;
        }();
        if (!cut) continue;
        if (i > begin) runs.emplace_back(begin, i);
        begin = i;
    }
    return runs;
}

ClassifyFacts classify_read_facts(const FolderScan& scan) {
    const std::size_t n = scan.listed.size();
    ClassifyFacts facts{std::vector<std::optional<KnownFile>>(n), std::vector<std::uint8_t>(n, 0)};
    const bool stat_known = !scan.network && !scan.deep;
    const auto runs = classify_folder_runs(scan.listed);
    parallel_each(
        runs.size(), scan_parallelism(), 1, [&scan] { return !scan.cancel_requested(); },
        [&](std::size_t r) {
            const auto [begin, end] = runs[r];
            const std::string& first = scan.listed[begin];
            const std::size_t name = classify_name_start(first);
            // Opened for the first stored file of the run only: a first scan
            // has none. The root of the file system is its own folder, "/".
            std::optional<ClassifyFolder> folder;
            for (std::size_t i = begin; i < end; ++i) {
                if (stat_known && scan.known.contains(scan.listed[i])) {
                    if (!folder) folder.emplace(std::string_view(first).substr(0, name > 1 ? name - 1 : name));
                    facts.current[i] = folder->stat(scan.listed[i], scan.listed[i].c_str() + name);
                }
                facts.read[i] = 1;
            }
        });
    return facts;
}

bool classify_within(const std::string& path, const std::filesystem::path& folder) {
    const std::uint8_t relation = paths::relate(path, folder.native());
    return relation == paths::kSamePath || relation == paths::kFirstInsideSecond;
}

// The walk logs every unreadable part only in passing; one that holds stored
// tracks is an error of the scan, so it is named where the user looks, with the
// reason that keeps its tracks from being checked.
void classify_unreadable_parts(FolderScan& scan) {
    const auto holding = unreadable_with_tracks(scan.unreadable, scan.known);
    for (const UnreadablePart* part : holding)
        log::warn(kFolderLogTarget, kClassifyUnreadablePart,
                  {{"folder_id", scan.folder_id},
                   {"path", scanner::extract::path_text(part->path)},
                   {"error", part->reason}});
    scan.summary.errors += static_cast<std::uint32_t>(holding.size());
    if (!holding.empty()) scan.held_back.fill(true);
}

}  // namespace

void classify_files(FolderScan& scan) {
    const std::uint64_t total = scan.listed.size();
    if (scan.task) {
        scan.task->set_progress(0, total);
        TaskHandle::set_detail_text(scan.task, netlib_uri::display_path(scan.folder_path));
    }
    emit_progress_now(scan.app, ScanProgress{scan.folder_id, 0, total});
    scan.to_extract_text.reserve(scan.listed.size());

    classify_refused_names(scan);
    classify_left_out(scan);
    const bool every_file_needed = classify_every_file_needed(scan);
    ClassifyFacts facts = classify_read_facts(scan);
    std::uint64_t position = 0;
    // A file to read moves its text into the list of those: nothing reads it in
    // the listing after this, and a second copy of every path of a large folder
    // would stay for the whole scan.
    for (std::string& path : scan.listed) {
        const std::size_t at = position++;
        if (scan.stop_requested() || facts.read[at] == 0) {
            scan.summary.cancelled = true;
            break;
        }
        ++scan.summary.scanned;
        auto stored = scan.known.extract(path);
        if (stored.empty() || scan.deep) {
            scan.to_extract_text.push_back(std::move(path));
            continue;
        }
        const auto current = scan.network ? classify_listed(*scan.network, path) : facts.current[at];
        if (!current || !classify_unchanged(scan, path, stored.mapped(), *current, every_file_needed)) {
            scan.to_extract_text.push_back(std::move(path));
            continue;
        }
        ++scan.summary.skipped;
        emit_progress(scan.app, scan.folder_id, position, total, scan.summary, path);
        if (scan.task) scan.task->set_progress(scan.summary.skipped, total);
    }
    // The texts of the files skipped, and a place for every file, would
    // otherwise stay to the scan's end: 2 MiB at 50,000 files.
    std::vector<std::string>().swap(scan.listed);

    classify_unreadable_parts(scan);
}

bool within_any(const std::string& path, const std::vector<UnreadablePart>& parts) {
    for (const auto& part : parts)
        if (classify_within(path, part.path)) return true;
    return false;
}

std::vector<const UnreadablePart*> unreadable_with_tracks(const std::vector<UnreadablePart>& unreadable,
                                                          const std::unordered_map<std::string, KnownFile>& known) {
    std::vector<const UnreadablePart*> holding;
    for (const auto& part : unreadable) {
        for (const auto& entry : known) {
            if (classify_within(entry.first, part.path)) {
                holding.push_back(&part);
                break;
            }
        }
    }
    return holding;
}

}  // namespace larkspin::scan::folder
