#pragma once
// The refusals of the plug-in sandbox's allowlist, state store and bundled
// files. Their display texts reach the plug-in as the error of its call into the
// host (and, for a bad allowlist pattern, the user as the call's failure), so
// they are fixed texts.
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspin::plugins::host {

struct HostError {
    enum class Kind : std::uint8_t { InvalidPattern, QuotaExceeded, InvalidStateKey, Io };
    Kind kind = Kind::Io;
    std::string subject;  // InvalidPattern: the pattern; InvalidStateKey: the key; Io: the system's text
    std::string reason;   // InvalidPattern only
    std::uint64_t would_use = 0;  // QuotaExceeded only
    std::uint64_t cap = 0;        // QuotaExceeded only

    static HostError invalid_pattern(std::string pattern, std::string reason);
    static HostError quota_exceeded(std::uint64_t would_use, std::uint64_t cap);
    static HostError invalid_state_key(std::string key);
    static HostError io(std::string system_text);

    // "invalid http allowlist pattern \"...\": reason", "storage quota exceeded:
    // would use N bytes (cap C)", "state key contains illegal character: \"...\"",
    // "io: ...".
    std::string display() const;
};

struct AssetError {
    enum class Kind : std::uint8_t { Io, NotDeclared, Escape, HashMismatch };
    Kind kind = Kind::Io;
    std::string subject;   // Io: the system's text; NotDeclared, Escape: the name; HashMismatch: the declared hash
    std::string computed;  // HashMismatch only

    // "asset io: ...", "asset not declared in manifest: ...", "asset path tries to
    // escape sandbox: ...", "asset hash mismatch (expected D, got C)".
    std::string display() const;
};

}  // namespace larkspin::plugins::host
