#pragma once
// The backend of a WebDAV folder tree over http(s): PROPFIND with a fixed
// property list for listings and metadata, GET with a byte range for contents,
// on the one HTTP client. It keeps no connection state of its own, so any number
// of calls may run at once.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/http/client.hpp"
#include "core/netlib/backend.hpp"
#include "core/netlib/webdav_multistatus.hpp"

namespace larkspin::netlib {

class WebDavBackend final : public NetworkBackend {
public:
    // The address as typed (webdav::normalize_endpoint); nothing is sent.
    // `ca_file`: trust roots instead of the system's (tests of https).
    static NetResult<std::unique_ptr<WebDavBackend>> create(std::string_view address, std::optional<std::string> username,
                                                            std::optional<std::string> password, bool allow_plain_http,
                                                            std::string ca_file = {});

    NetResult<void> probe() override;
    NetResult<std::vector<RemoteEntry>> list_folder(std::string_view folder) override;
    NetResult<RemoteEntry> stat(std::string_view path) override;
    NetResult<std::vector<std::uint8_t>> read_range(std::string_view path, std::uint64_t offset,
                                              std::uint64_t count) override;
    NetResult<std::size_t> read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) override;

    const std::string& base_url() const noexcept { return base_; }

private:
    WebDavBackend(std::string base, http::Client client, std::optional<std::string> username,
                  std::optional<std::string> password);
    http::Request request(std::string method, std::string url) const;
    // The GET of a range, its answer checked; none when there is nothing to read.
    NetResult<std::optional<http::Response>> send_range(std::string_view path, std::uint64_t offset,
                                                        std::uint64_t count) const;
    NetResult<std::vector<webdav::RawEntry>> propfind(std::string_view path, std::string_view depth) const;

    std::string base_;
    http::Client client_;
    std::optional<std::string> username_;
    std::optional<std::string> password_;
};

}  // namespace larkspin::netlib
