#pragma once
// The end of the image library for the whole process. Its own pool of worker
// threads outlives every picture operation and ends only when the library is
// shut down, so the orderly exit does that once no picture work can run any more.
// The library is opened on the first picture operation, never at start-up.
#include <string_view>

namespace larkspin::artwork {

// The file name the image library is opened by (its SONAME, found through the
// usual search path of the dynamic loader).
std::string_view image_library_file();

// Shuts the image library down and joins its worker threads; nothing when it was
// never started, or on a second call. Call it on the orderly exit only after the
// last picture work has ended (the runtime's pools and the thumbnail workers
// stopped): no picture may be decoded or encoded afterwards.
void shut_down_image_library();

}  // namespace larkspin::artwork
