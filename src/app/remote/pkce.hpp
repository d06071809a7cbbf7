#pragma once
// The pieces of a browser sign-in request (OAuth 2.0 authorisation code with
// PKCE, method S256) that need no network: random values, the code challenge,
// and the name this installation gives itself.
#include <string>
#include <string_view>

namespace larkspin::remote::auth {

// Two random version-4 UUIDs in simple form, one after the other: 64 lower-case
// hex digits. Used for the code verifier and, drawn again, for the state.
std::string random_hex64();

// Unpadded URL-safe Base64 of SHA-256(verifier): 43 characters.
std::string s256_challenge(std::string_view verifier);

// "Larkspin on " + the host name (HOSTNAME, then COMPUTERNAME, then
// /etc/hostname), cut to 120 bytes on a character boundary; "Larkspin Desktop"
// when the name found is blank or there is none.
std::string device_name();

}  // namespace larkspin::remote::auth
