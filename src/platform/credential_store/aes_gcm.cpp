/*
 * Encrypts and decrypts byte strings with OpenSSL's AES-256-GCM. Each sealed text carries its own
 * nonce and tag, so the key and the associated data are enough to open it. seal writes the layout
 * and open_sealed takes it apart again, so a change to one must be made in the other. Nothing is
 * kept between calls.
 */
#include "platform/credential_store/aes_gcm.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace larkspin::credential_store {

namespace {

constexpr std::size_t kNonceBytes = 12;
constexpr std::size_t kTagBytes = 16;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

tl::expected<std::vector<std::uint8_t>, std::string> random_bytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    // RAND_bytes returns 1 on success only, so the vector is handed out only when it was really
    // filled.
    if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) return tl::unexpected(std::string("no random bytes"));
    return out;
}

tl::expected<std::vector<std::uint8_t>, std::string> seal(std::span<const std::uint8_t> key,
                                                          std::span<const std::uint8_t> plain,
                                                          std::string_view associated) {
    if (key.size() != kSealKeyBytes) return tl::unexpected(std::string("key of the wrong size"));
    auto nonce = random_bytes(kNonceBytes);
    if (!nonce) return tl::unexpected(nonce.error());
    CipherContext ctx(EVP_CIPHER_CTX_new());
    std::vector<std::uint8_t> out(*nonce);
    // Sized up front because OpenSSL writes into it by pointer: 5 plain bytes give 12 + 5 + 16 =
    // 33, with the ciphertext at offset 12 and the tag at 17. GCM does not pad, so ciphertext and
    // plaintext are equally long.
    out.resize(kNonceBytes + plain.size() + kTagBytes);
    int written = 0;
    int ignored = 0;
    // The order is fixed: key and nonce, associated data (a null output pointer marks it as
    // authenticated but not encrypted), plaintext, final step, and only then the tag, which does
    // not exist earlier. The chain stops at the first step that fails.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce->data()) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), nullptr, &ignored, bytes_of(associated),
                                      static_cast<int>(associated.size())) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), out.data() + kNonceBytes, &written, plain.data(),
                                      static_cast<int>(plain.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceBytes + written, &ignored) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                                        out.data() + kNonceBytes + plain.size()) == 1;
    if (!ok) return tl::unexpected(std::string("encryption failed"));
    return out;
}

tl::expected<std::vector<std::uint8_t>, std::string> open_sealed(std::span<const std::uint8_t> key,
                                                                 std::span<const std::uint8_t> sealed,
                                                                 std::string_view associated) {
    if (key.size() != kSealKeyBytes) return tl::unexpected(std::string("key of the wrong size"));
    // Exactly 28 bytes pass and stand for an empty plaintext; without this check the subtraction
    // below could wrap around.
    if (sealed.size() < kNonceBytes + kTagBytes) return tl::unexpected(std::string("sealed text is cut short"));
    const std::size_t cipher_size = sealed.size() - kNonceBytes - kTagBytes;
    // Copied because the ctrl call takes a non-const pointer, while the sealed bytes are
    // read-only.
    std::vector<std::uint8_t> tag(sealed.end() - kTagBytes, sealed.end());
    std::vector<std::uint8_t> plain(cipher_size);
    CipherContext ctx(EVP_CIPHER_CTX_new());
    int written = 0;
    int ignored = 0;
    // The tag must be set before the final step, which compares it. Until then the bytes in
    // `plain` are unverified, so they are returned only if that step succeeds.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &ignored, bytes_of(associated), static_cast<int>(associated.size())) ==
            1 &&
        EVP_DecryptUpdate(ctx.get(), plain.data(), &written, sealed.data() + kNonceBytes,
                          static_cast<int>(cipher_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), tag.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &ignored) == 1;
    if (!ok) return tl::unexpected(std::string("does not open under its key"));
    return plain;
}

}  // namespace larkspin::credential_store
