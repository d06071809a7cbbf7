#pragma once
// Settling, at the next start, a track-file replacement that a kill cut short.
// Its staging stays in "<folder>/.larkspin": the old file in "replaced" as
// "<uuid>-<old name>", maybe the new file's copy in "replacing" as
// "<uuid>.<extension>". What the files and the track rows show decides:
// - the copy still waits: the new file never took the old one's place; the old
//   file goes back, the copy goes, and a row already pointed at the new path is
//   pointed back;
// - no copy, and a profile's track on the new file (the old one's stem with
//   another extension), which stands: the replacement stands; the old file goes
//   to the recycle bin, as a finished replacement sends it;
// - no copy, the row on the old path and nothing there: the old file goes back;
// - no copy, the row on the old path and a file there (the new file of the same
//   extension took the old name): the old file goes to the recycle bin;
// - no track names either file: the old file stays aside (one that a finished
//   replacement kept there when the recycle bin refused it, its track gone or
//   moved since).
// A copy without its old file (a kill while the copy was made) is removed. Only
// the program's own names are touched, and only what was last changed before
// `began` (a replacement of this run keeps its staging). Each act is logged.
// Blocking file and database work; on the start-up's sweep thread.
#include <filesystem>
#include <vector>

namespace larkspin::library::replace {

// `staging_root`: a ".larkspin" folder. `databases`: the profile databases whose
// track rows may name the files beside it.
void settle_interrupted_replacements(const std::filesystem::path& staging_root,
                                     const std::vector<std::filesystem::path>& databases,
                                     std::filesystem::file_time_type began);

}  // namespace larkspin::library::replace
