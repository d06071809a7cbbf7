#pragma once
// The readers' set-up that the first file read in a process would otherwise do
// while every other reader waits on it: ICU's Han-Latin rules, which the pinyin
// of a CJK title needs, and the media libraries that the probe and the decode
// check open. Run it beside work that comes before the reads (a scan's walk of
// its folder); a reader that still arrives first waits no longer than it would
// have anyway.
namespace larkspin::scanner::extract {

void prepare_readers();

}  // namespace larkspin::scanner::extract
