#pragma once
// Owner of one libfaad2 decoder state. Only the AAC decoder's own files include
// this header (it pulls in neaacdec.h).
#include <neaacdec.h>
// The header keeps old names as macros; this one would rename our own config type.
#undef AudioSpecificConfig

#include <memory>
#include <type_traits>

namespace larkspin::audio_format::aac {

struct FaadCloser {
    void operator()(void* handle) const noexcept { NeAACDecClose(static_cast<NeAACDecHandle>(handle)); }
};
using FaadHandle = std::unique_ptr<std::remove_pointer_t<NeAACDecHandle>, FaadCloser>;

}  // namespace larkspin::audio_format::aac
