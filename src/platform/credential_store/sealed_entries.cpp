/*
 * Turns the entry map into length-prefixed bytes and back, and seals such bytes with AES-256-GCM.
 * The two layers do not call each other: a caller encodes and then seals, or opens and then
 * decodes. The decoding helpers share one span that each successful take shortens from the front,
 * so the order of the calls is the format itself. Failures come back as an empty optional or an
 * error text.
 */
#include "platform/credential_store/sealed_entries.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace larkspin::credential_store {

namespace {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;
// Binds the ciphertext to its purpose and format version.
constexpr std::string_view kAssociatedData = "larkspin credential store v1";

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Most significant byte first, whatever the machine's own order: 258 becomes 00 00 01 02.
void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Takes the number off the front of the caller's span; with fewer than 4 bytes left the span stays
// as it was.
std::optional<std::uint32_t> take_u32(std::span<const std::uint8_t>& bytes) {
    if (bytes.size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | bytes[static_cast<std::size_t>(i)];
    bytes = bytes.subspan(4);
    return value;
}

std::optional<std::string> take_text(std::span<const std::uint8_t>& bytes) {
    const auto length = take_u32(bytes);
    // The length is compared with what remains after its own 4 bytes, so a damaged length cannot
    // read past the end. The prefix is already consumed by then, so a caller must give up on
    // failure.
    if (!length || *length > bytes.size()) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes.data()), *length);
    bytes = bytes.subspan(*length);
    return text;
}

void append_text(std::vector<std::uint8_t>& out, std::string_view text) {
    append_u32(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

// The text is passed to OpenSSL with its size, without a terminator. seal() and open_sealed() must
// feed the same bytes, or the tag check fails; changing them makes earlier sealed data unopenable.
const auto* associated_bytes() { return reinterpret_cast<const unsigned char*>(kAssociatedData.data()); }

}  // namespace

// One entry "ab" with secret "xyz" takes 4 + (4 + 2) + (4 + 3) = 17 bytes; an empty map gives just
// the 4-byte count.
std::vector<std::uint8_t> encode_entries(const Entries& entries) {
    std::vector<std::uint8_t> out;
    append_u32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& [name, secret] : entries) {
        append_text(out, name);
        append_text(out, secret);
    }
    return out;
}

std::optional<Entries> decode_entries(std::span<const std::uint8_t> bytes) {
    const auto count = take_u32(bytes);
    if (!count) return std::nullopt;
    Entries entries;
    // The count is not used to reserve memory, so an overstated one simply fails at the first
    // missing entry.
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto name = take_text(bytes);
        if (!name) return std::nullopt;
        auto secret = take_text(bytes);
        if (!secret) return std::nullopt;
        // If a name occurs twice, the later secret wins.
        entries.insert_or_assign(std::move(*name), std::move(*secret));
    }
    // Bytes left over after the last entry mean the list is not what was encoded, so it is
    // rejected whole.
    if (!bytes.empty()) return std::nullopt;
    return entries;
}

tl::expected<std::vector<std::uint8_t>, std::string> random_bytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) return tl::unexpected(std::string("no random bytes"));
    return out;
}

tl::expected<std::vector<std::uint8_t>, std::string> seal(std::span<const std::uint8_t> key,
                                                          std::span<const std::uint8_t> plain) {
    // OpenSSL gets only a pointer to the key and reads 32 bytes from it, so the size has to be
    // checked first.
    if (key.size() != kSealKeyBytes) return tl::unexpected(std::string("key of the wrong size"));
    auto nonce = random_bytes(kNonceBytes);
    if (!nonce) return tl::unexpected(nonce.error());
    CipherContext ctx(EVP_CIPHER_CTX_new());
    std::vector<std::uint8_t> out(*nonce);
    // GCM ciphertext is as long as its plain text: 17 plain bytes give 12 + 17 + 16 = 45. The
    // resize keeps the nonce already at the front.
    out.resize(kNonceBytes + plain.size() + kTagBytes);
    int written = 0;
    int ignored = 0;
    // The order is fixed: key and nonce, associated data (a null output marks it as such), plain
    // text, final, and only then the tag, which does not exist earlier. The first failure skips
    // the rest.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce->data()) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), nullptr, &ignored, associated_bytes(),
                                      static_cast<int>(kAssociatedData.size())) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), out.data() + kNonceBytes, &written, plain.data(),
                                      static_cast<int>(plain.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceBytes + written, &ignored) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                                        out.data() + kNonceBytes + plain.size()) == 1;
    if (!ok) return tl::unexpected(std::string("encryption failed"));
    return out;
}

tl::expected<std::vector<std::uint8_t>, std::string> open_sealed(std::span<const std::uint8_t> key,
                                                                 std::span<const std::uint8_t> sealed) {
    if (key.size() != kSealKeyBytes) return tl::unexpected(std::string("key of the wrong size"));
    // 28 bytes is the least a sealed text can have; the check also keeps the subtraction below
    // from wrapping round.
    if (sealed.size() < kNonceBytes + kTagBytes) return tl::unexpected(std::string("store file is cut short"));
    const std::size_t cipher_size = sealed.size() - kNonceBytes - kTagBytes;
    // Copied because the control call that sets the tag takes a non-const pointer.
    std::vector<std::uint8_t> tag(sealed.end() - kTagBytes, sealed.end());
    std::vector<std::uint8_t> plain(cipher_size);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int written = 0;
    int ignored = 0;
    // The final step compares the tag, so until it succeeds `plain` holds unverified bytes, which
    // are returned only when the whole chain passed. A wrong key and altered data fail alike.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &ignored, associated_bytes(),
                          static_cast<int>(kAssociatedData.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &written, sealed.data() + kNonceBytes,
                          static_cast<int>(cipher_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &ignored) == 1;
    if (!ok) return tl::unexpected(std::string("store file does not open under its key"));
    return plain;
}

}  // namespace larkspin::credential_store
