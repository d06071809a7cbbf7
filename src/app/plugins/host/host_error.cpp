/*
 * Builds the sandbox's errors and turns them into text. Each HostError builder sets the kind and
 * just the fields that the display text of that kind reads, leaving the others at their defaults;
 * an AssetError is filled in directly by its caller. Both display functions switch on the kind and
 * leave Io to the final return, which therefore also answers for a value outside the enum.
 */
#include "app/plugins/host/host_error.hpp"

#include "core/base/error.hpp"

namespace larkspin::plugins::host {

HostError HostError::invalid_pattern(std::string pattern, std::string reason) {
    HostError e;
    e.kind = Kind::InvalidPattern;
    e.subject = std::move(pattern);
    e.reason = std::move(reason);
    return e;
}

// For example, (1200, 1000) is displayed as "storage quota exceeded: would use 1200 bytes (cap
// 1000)".
HostError HostError::quota_exceeded(std::uint64_t would_use, std::uint64_t cap) {
    HostError e;
    e.kind = Kind::QuotaExceeded;
    e.would_use = would_use;
    e.cap = cap;
    return e;
}

HostError HostError::invalid_state_key(std::string key) {
    HostError e;
    e.kind = Kind::InvalidStateKey;
    e.subject = std::move(key);
    return e;
}

HostError HostError::io(std::string system_text) {
    HostError e;
    e.kind = Kind::Io;
    e.subject = std::move(system_text);
    return e;
}

std::string HostError::display() const {
    switch (kind) {
        case Kind::InvalidPattern: return "invalid http allowlist pattern " + debug_quote(subject) + ": " + reason;
        case Kind::QuotaExceeded:
            return "storage quota exceeded: would use " + std::to_string(would_use) + " bytes (cap " +
                   std::to_string(cap) + ")";
        case Kind::InvalidStateKey: return "state key contains illegal character: " + debug_quote(subject);
        case Kind::Io: break;
    }
    return "io: " + subject;
}

std::string AssetError::display() const {
    switch (kind) {
        case Kind::NotDeclared: return "asset not declared in manifest: " + subject;
        case Kind::Escape: return "asset path tries to escape sandbox: " + subject;
        // The subject is the declared digest here, so the asset's name is not part of this text.
        case Kind::HashMismatch: return "asset hash mismatch (expected " + subject + ", got " + computed + ")";
        case Kind::Io: break;
    }
    return "asset io: " + subject;
}

}  // namespace larkspin::plugins::host
