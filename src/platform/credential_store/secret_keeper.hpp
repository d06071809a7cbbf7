#pragma once
// Where the store keeps its named secrets: the desktop's Secret Service or the
// owner-only file. The store serialises every call; a keeper is used by one
// thread at a time.
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "platform/credential_store/credential_error.hpp"

namespace larkspin::credential_store {

class SecretKeeper {
public:
    virtual ~SecretKeeper() = default;

    // The secret stored under `name`; none when there is no such entry.
    virtual tl::expected<std::optional<std::string>, CredentialError> read(std::string_view name) = 0;
    // Stores `secret` under `name`, replacing an earlier one.
    virtual tl::expected<void, CredentialError> write(std::string_view name, std::string_view secret) = 0;
    // Removes the entry; removing a missing entry succeeds.
    virtual tl::expected<void, CredentialError> remove(std::string_view name) = 0;
};

}  // namespace larkspin::credential_store
