#pragma once
#include <string>
#include <string_view>

namespace larkspin::credential_store {

struct CredentialError {
    enum class Kind {
        Failed,      // the keeper could not be read or written (a file, a Secret Service that does not answer)
        Unopenable,  // a sealed value or an older store that does not open under its key
        Elsewhere,   // the secrets live in the Secret Service, which this session does not offer
        Locked,      // the entry is there, in a keyring collection that is locked and was not unlocked
    };
    std::string message;  // "credential store: ..." with the cause; never holds a secret
    Kind kind = Kind::Failed;
};

inline CredentialError store_error(std::string_view what, CredentialError::Kind kind = CredentialError::Kind::Failed) {
    return CredentialError{"credential store: " + std::string(what), kind};
}

}  // namespace larkspin::credential_store
