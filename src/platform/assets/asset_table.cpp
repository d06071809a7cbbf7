/*
 * Looks up embedded files and policy hashes by key and decompresses file contents on demand. Both
 * lookups share one binary search over sorted spans. Decoded content is not kept: each successful
 * get() runs the decoder again and hands the caller its own string.
 */
#include "platform/assets/asset_table.hpp"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace larkspin::assets {
namespace {

template <class T>
const T* find_sorted(std::span<const T> items, std::string_view key) noexcept {
    // Finds the first item not less than the key, which may be a different one: with "/a" and "/c"
    // stored, "/b" lands on "/c", hence the equality test below.
    const auto it = std::lower_bound(items.begin(), items.end(), key,
                                     [](const T& item, std::string_view k) { return item.key < k; });
    if (it == items.end() || it->key != key) return nullptr;
    return &*it;
}

struct DecoderDeleter {
    void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

const AssetEntry* AssetTable::find(std::string_view key) const noexcept { return find_sorted(entries_, key); }

std::optional<std::string> AssetTable::get(std::string_view key) const {
    const auto* entry = find(key);
    if (!entry) return std::nullopt;
    return brotli_decode(entry->data);
}

std::vector<PolicyHash> AssetTable::policy_hashes(std::string_view page_key) const {
    std::vector<PolicyHash> out(global_.begin(), global_.end());
    if (const auto* page = find_sorted(pages_, page_key)) out.insert(out.end(), page->hashes.begin(), page->hashes.end());
    return out;
}

std::optional<std::string> brotli_decode(std::string_view stream) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!state) return std::nullopt;
    std::string out;
    std::size_t available_in = stream.size();
    const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
    std::size_t used = 0;
    // A first guess that doubles when full: a 1000-byte stream starts with 4000 bytes of room,
    // then 8000; a 100-byte one starts with 1024.
    out.resize(std::max<std::size_t>(stream.size() * 4, 1024));
    for (;;) {
        std::size_t available_out = out.size() - used;
        // Recomputed on every round, because resizing may have moved the buffer. The decoder state
        // and the input position carry over.
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + used;
        const auto result =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        used = out.size() - available_out;
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                if (available_in != 0) return std::nullopt;  // trailing bytes after the stream
                out.resize(used);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                out.resize(out.size() * 2);
                break;
            // All the input was supplied at the start, so a request for more means the stream ends
            // early; an empty stream ends here too.
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::nullopt;
        }
    }
}

}  // namespace larkspin::assets
