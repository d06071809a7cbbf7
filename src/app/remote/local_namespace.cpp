/*
 * Recognises placeholder ids by their prefix, and turns a creation answer that carries such an id
 * into an error, so that it cannot pass for a local one.
 */
#include "app/remote/local_namespace.hpp"

namespace larkspin::remote {

namespace {
constexpr std::string_view kLocalPrefix = "local:";
}  // namespace

bool is_local_namespace_id(std::string_view id) noexcept { return id.starts_with(kLocalPrefix); }

tl::expected<Created, RemoteRequestError> drain::reject_local_namespace_id(Created created) {
    if (is_local_namespace_id(created.id))
        return tl::unexpected(RemoteRequestError::refused("the server named the creation inside the local placeholder namespace"));
    return created;
}

}  // namespace larkspin::remote
