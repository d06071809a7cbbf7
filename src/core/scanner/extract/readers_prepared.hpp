#pragma once
// The readers' set-up that the first file read in a process would otherwise do
// while every other reader waits on it: the media libraries that the probe and
// the decode check open. Run it beside work that comes before the reads (a
// scan's walk of its folder); a reader that still arrives first waits no longer
// than it would have anyway.
// ICU's Han-Latin rules, which the pinyin of a CJK title needs, are not among
// them: built, they hold about 5 MiB for the rest of the process, which a library
// without a Han character in its tags never needs. The first reader that meets
// one builds them, about a tenth of a second, once per process.
namespace larkspin::scanner::extract {

void prepare_readers();

}  // namespace larkspin::scanner::extract
