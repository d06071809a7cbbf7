/*
 * Decides whether a downloaded file carries a valid minisign signature and reads the signed
 * version out of the trusted comment. The key and signature texts are parsed first, then their key
 * ids are compared, and only then is the file read and checked with OpenSSL. A second check covers
 * the signature bytes joined with the trusted comment, and that comment is the answer. Each
 * failure comes back as a text, so a caller holds a trusted comment only when both checks passed.
 */
#include "app/updates/minisign.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/text/base64.hpp"

namespace larkspin::updater {

namespace {

constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kPublicKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

using Bytes = std::vector<std::uint8_t>;

struct PublicKey {
    std::array<std::uint8_t, kKeyIdBytes> key_id{};
    std::array<std::uint8_t, kPublicKeyBytes> key{};
};

// The parts of a signature text after decoding: the first base64 line gives the algorithm flag,
// key id and signature, and the last one gives global_signature.
struct Signature {
    bool prehashed = false;  // "ED": over BLAKE2b-512 of the file
    std::array<std::uint8_t, kKeyIdBytes> key_id{};
    Bytes signature;
    std::string trusted_comment;
    Bytes global_signature;
};

// Splits text into its non-empty lines, dropping a carriage return at the end of each: "a\r\n\nb"
// gives "a" and "b". The results are views into the given text, which must outlive them.
std::vector<std::string_view> text_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) lines.push_back(line);
        // The last line has no newline, so substr() above took all that was left and nothing
        // remains to remove.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool is_comment(std::string_view line) { return line.starts_with("untrusted comment:"); }

// The first line that is not a comment decides; later lines are not looked at.
tl::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    std::optional<Bytes> raw;
    for (const auto line : text_lines(text)) {
        if (!is_comment(line)) {
            raw = text::base64_decode(line);
            break;
        }
    }
    // The decoded line must be 2 + 8 + 32 = 42 bytes: the letters "Ed", the key id, the key. The
    // size is tested before the letters, so a short line is never indexed.
    if (!raw || raw->size() != 2 + kKeyIdBytes + kPublicKeyBytes || (*raw)[0] != 'E' || (*raw)[1] != 'd') {
        return tl::unexpected(std::string("the public key is not a minisign Ed25519 key"));
    }
    PublicKey key;
    std::copy_n(raw->begin() + 2, kKeyIdBytes, key.key_id.begin());
    std::copy_n(raw->begin() + 2 + kKeyIdBytes, kPublicKeyBytes, key.key.begin());
    return key;
}

// Expects three lines once an optional leading untrusted comment is dropped: the signature, the
// trusted comment and the global signature. Anything else gets the same error text.
tl::expected<Signature, std::string> parse_signature(std::string_view text) {
    const auto bad = [] { return tl::unexpected(std::string("the signature is not a minisign signature")); };
    auto lines = text_lines(text);
    if (!lines.empty() && is_comment(lines.front())) lines.erase(lines.begin());
    if (lines.size() != 3 || !lines[1].starts_with(kTrustedPrefix)) return bad();
    const auto raw = text::base64_decode(lines[0]);
    const auto global = text::base64_decode(lines[2]);
    // The first line must decode to 2 + 8 + 64 = 74 bytes and the last to 64, which makes the
    // fixed offsets below valid.
    if (!raw || raw->size() != 2 + kKeyIdBytes + kSignatureBytes || !global || global->size() != kSignatureBytes) {
        return bad();
    }
    Signature sig;
    // The second letter selects what was signed: "Ed" the file's bytes, "ED" their digest.
    // signed_message() must follow the same choice.
    if ((*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D')) return bad();
    sig.prehashed = (*raw)[1] == 'D';
    std::copy_n(raw->begin() + 2, kKeyIdBytes, sig.key_id.begin());
    sig.signature.assign(raw->begin() + 2 + kKeyIdBytes, raw->end());
    // The prefix is cut off because the global signature covers only the text after it.
    sig.trusted_comment = std::string(lines[1].substr(kTrustedPrefix.size()));
    sig.global_signature = *global;
    return sig;
}

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// True only when OpenSSL confirms the signature; a key that cannot be loaded or a context that
// cannot be made also gives false.
bool ed25519_verifies(const PublicKey& key, const Bytes& signature, std::span<const std::uint8_t> message) {
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.key.data(), key.key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // The digest type stays null because Ed25519 does its own hashing. For the same reason the
    // message goes in as one piece below.
    if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
    // OpenSSL answers 0 for a mismatch and may answer a negative number for other errors, so only
    // 1 may count as success.
    return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

// The file's BLAKE2b-512 digest ("ED"), or its whole bytes ("Ed"), read in pieces.
tl::expected<Bytes, std::string> signed_message(const std::filesystem::path& file, bool prehashed) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return tl::unexpected(std::string("cannot read the downloaded file"));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (prehashed && (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1)) {
        return tl::unexpected(std::string("BLAKE2b-512 is not available"));
    }
    Bytes whole;
    std::array<char, 64 * 1024> piece{};
    // The last piece is usually short: read() then fails but gcount() is above 0. A file of
    // 100,000 bytes gives 65,536, then 34,464, then 0, which ends the loop.
    while (in.read(piece.data(), piece.size()) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        if (prehashed) {
            EVP_DigestUpdate(ctx.get(), piece.data(), n);
        } else {
            whole.insert(whole.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
        }
    }
    // Reaching the end of the file sets only the end and fail bits, so bad() singles out a real
    // read error.
    if (in.bad()) return tl::unexpected(std::string("cannot read the downloaded file"));
    if (!prehashed) return whole;
    Bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
        return tl::unexpected(std::string("BLAKE2b-512 failed"));
    }
    // The buffer was made as large as any digest OpenSSL produces; it is cut to the real length
    // because every byte of it is verified as the message.
    digest.resize(length);
    return digest;
}

std::optional<std::string> decoded_text(std::string_view base64) {
    const auto bytes = text::base64_decode(base64);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

tl::expected<std::string, std::string> verify_minisign(const std::filesystem::path& file,
                                                       std::string_view signature_file,
                                                       std::string_view public_key_file) {
    const auto key = parse_public_key(public_key_file);
    if (!key) return tl::unexpected(key.error());
    const auto sig = parse_signature(signature_file);
    if (!sig) return tl::unexpected(sig.error());
    // Compared before the file is read, so a signature from another key gets its own message and
    // costs no file read.
    if (sig->key_id != key->key_id) {
        return tl::unexpected(std::string("the signature was made with another key"));
    }
    const auto message = signed_message(file, sig->prehashed);
    if (!message) return tl::unexpected(message.error());
    if (!ed25519_verifies(*key, sig->signature, *message)) {
        return tl::unexpected(std::string("the signature does not match the downloaded file"));
    }
    // The trusted comment is signed too: without this it could be swapped.
    Bytes global(sig->signature);
    // The signed message is the 64 raw signature bytes followed directly by the comment text, in
    // this order.
    global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
    if (!ed25519_verifies(*key, sig->global_signature, global)) {
        return tl::unexpected(std::string("the signature's trusted comment does not verify"));
    }
    return sig->trusted_comment;
}

// Undoes only the outer base64; the texts inside still hold base64 lines, which the parsers
// decode.
tl::expected<std::string, std::string> verify_minisign_base64(const std::filesystem::path& file,
                                                              std::string_view signature_base64,
                                                              std::string_view public_key_base64) {
    const auto signature = decoded_text(signature_base64);
    if (!signature) return tl::unexpected(std::string("the signature is not base64 text"));
    const auto key = decoded_text(public_key_base64);
    if (!key) return tl::unexpected(std::string("the public key is not base64 text"));
    return verify_minisign(file, *signature, *key);
}

// Walks the fields from left to right and answers the first filled one:
// "timestamp:5\tversion:2.5.0" skips the field at 0, goes on at 12 and gives "2.5.0". A bare
// "version:" is passed over.
std::optional<std::string> signed_version(std::string_view trusted_comment) {
    constexpr std::string_view kField = "version:";
    std::size_t at = 0;
    while (at < trusted_comment.size()) {
        // For the last field find_first_of() answers npos; min() turns that into the end of the
        // text, and the step past it then ends the loop.
        const std::size_t end = std::min(trusted_comment.find_first_of("\t ", at), trusted_comment.size());
        const auto field = trusted_comment.substr(at, end - at);
        if (field.starts_with(kField) && field.size() > kField.size()) return std::string(field.substr(kField.size()));
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace larkspin::updater
