#pragma once
// The scan's readers set up once, ahead of the first scan: the program starts
// it on the blocking pool as it starts, so that a scan soon after does not
// wait on it (the Han reading rules alone take about a tenth of a second, and
// every reader of a scan would wait for them).
namespace larkspin::runtime {
class Runtime;
}

namespace larkspin::scan {

void prepare_readers_ahead(runtime::Runtime& runtime);

}  // namespace larkspin::scan
