#pragma once
// The probe entries of the two guarded readers. They go into the Preferred tier,
// so they are tried before the framework's own AIFF and ID3v2 entries, which stay
// registered but are never chosen.
#include "core/media/probe.hpp"

namespace larkspin::audio_format::chapter_guard {

// Appends, in this order, the guarded ID3v2 metadata reader (id 0x201, marker
// "ID3", claims every stream) and the guarded AIFF format reader (id 0x101,
// marker "FORM", the framework's AIFF check) to the Preferred tier of `probe`.
void register_entries(media::Probe& probe);

}  // namespace larkspin::audio_format::chapter_guard
