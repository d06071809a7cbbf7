/*
 * Holds one entry per codec id; make looks the id up through find and leaves the construction to
 * that entry's factory.
 */
#include "core/media/codec_registry.hpp"

namespace larkspin::media {

void CodecRegistry::register_codec(CodecEntry entry) {
    auto id = entry.info.id;
    entries_.insert_or_assign(id, std::move(entry));
}

const CodecEntry* CodecRegistry::find(std::uint32_t codec_id) const {
    auto it = entries_.find(codec_id);
    // The pointer outlives later insertions of other ids, but registering this id again overwrites
    // what it points to.
    return it == entries_.end() ? nullptr : &it->second;
}

Result<std::unique_ptr<Decoder>> CodecRegistry::make(const CodecParams& params, const DecoderOptions& options) const {
    const CodecEntry* entry = find(params.codec);
    if (!entry) return tl::unexpected(Error::unsupported("unsupported codec"));
    return entry->factory(params, options);
}

}  // namespace larkspin::media
