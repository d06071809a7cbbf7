#pragma once
// The listing of one local library folder for the folder scan: every audio file
// below it that the scan can index, without the program's own media folders and
// without the music videos that belong to a track as its clip, plus the parts of
// the tree that could not be read. Network folders are listed elsewhere.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace larkspin {
class TaskHandle;
}

namespace larkspin::scan {

// A part of a library folder that could not be listed: its tracks are kept as
// they are, and when it holds some the scan names it with its reason.
struct UnreadablePart {
    std::filesystem::path path;  // a local path, or a network-library address
    std::string reason;          // the system's or the server's own words
};

// What listing a library folder came to.
struct WalkOutcome {
    struct Listed {
        // In the order the walk met them, each its path's own bytes (all UTF-8:
        // the others are refused_names). Texts, not path objects: a path object
        // keeps every part of its path apart, several times the text's size, and
        // a first scan of a large library holds every file's path at once.
        std::vector<std::string> audio_files;
        std::vector<UnreadablePart> unreadable;
        // Audio files left out because their paths are not UTF-8: stored as text
        // they would name files that do not exist.
        std::vector<std::filesystem::path> refused_names;
        // What the walk left out that is an error of the scan, with the scan's
        // message and the reason, in walk order:
        // - WavPack and Monkey's Audio files whose reader refused them (a damaged
        //   header can read as any feature this build lacks): a damaged FLAC
        //   fails its reading and counts, and a damaged WavPack file must not
        //   read as a clean scan. An Ogg stream of a kind this build leaves out
        //   (Speex) is only logged, not listed.
        // - folders whose paths are longer than the system opens: nothing below
        //   one can be opened or stored by its path, and a scan that named none
        //   of it would read as clean.
        struct LeftOut {
            std::filesystem::path path;
            std::string message;
            std::string reason;
        };
        std::vector<LeftOut> left_out;
    };
    // The scan's task was cancelled; no partial list is kept.
    struct Cancelled {};
    // The root itself could not be walked.
    struct Failed {
        std::string message;
    };

    std::variant<Listed, Cancelled, Failed> result;
};

namespace walk {

// The name of the program's own media folder inside a library folder.
inline constexpr std::string_view kMediaFolderName = ".larkspin";

// Lists the tree under `root` (a local folder; a link to one is resolved).
// With a task, reports (audio files found, 0) and the folder being walked every
// 32 entries and stops once the task is cancelled; without one it reports
// nothing and runs to the end. Blocking: run it on a blocking worker.
WalkOutcome walk_folder(const std::filesystem::path& root, TaskHandle* task);

// Removes from `files`, in place and keeping the order of the rest, every MP4
// file that is a track's clip: named like another listed file beside it (or in
// the folder above its "clips" folder) and holding a video track. Candidates met
// after the task was cancelled are neither opened nor removed. Answers how many
// were removed.
std::size_t leave_out_clips(std::vector<std::string>& files, const TaskHandle* task);

}  // namespace walk
}  // namespace larkspin::scan
