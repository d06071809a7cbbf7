#pragma once
// One request on the wire: a curl easy handle driven by its own multi handle so
// that the body can be pulled by the reader instead of pushed by curl. The write
// callback pauses the transfer while the reader is behind, so at most one
// high-water mark plus one curl block is ever held in memory.
// Owned by one thread at a time (the one that reads the response).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/http/client.hpp"
#include "core/http/curl_handles.hpp"

namespace larkspin::http {

struct ClientState;

// The first Content-Length of a head, when it is a plain decimal number.
std::optional<std::uint64_t> declared_length(const std::vector<Header>& headers);

class Transfer {
public:
    // `deadline`: the end of the whole exchange, when the client has one.
    Transfer(std::shared_ptr<const ClientState> state, std::string url,
             std::optional<std::chrono::steady_clock::time_point> deadline);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Sends and waits for the final head (1xx heads skipped).
    Result<void> start(const Request& request);

    int status() const noexcept { return status_; }
    const std::vector<Header>& headers() const noexcept { return headers_; }
    // The absolute target of a redirect response, when it names one.
    std::optional<std::string> redirect_url() const;
    const std::string& url() const noexcept { return url_; }

    Result<std::size_t> read(std::span<std::uint8_t> out);

private:
    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self);
    static int on_connected(void* self, char* primary_ip, char* local_ip, int primary_port, int local_port);
    static curl_socket_t on_open_socket(void* self, curlsocktype purpose, curl_sockaddr* address);
    // Whether the connected-address guard judges this transfer's addresses: not
    // behind a proxy, whose address is the one connected to.
    bool guards_addresses() const noexcept;
    // The end of the current wait: `wait_end`, or the exchange's deadline when sooner.
    std::chrono::steady_clock::time_point bounded(std::chrono::steady_clock::time_point wait_end) const noexcept;
    Result<void> setup(const Request& request);
    // Runs curl until `ready` holds, the transfer ends, or the wait time-out passes
    // without any progress.
    template <typename Ready>
    Result<void> pump(Ready ready);
    Error failure(Error::Kind kind, std::string cause) const;
    Error finished_error() const;
    std::size_t buffered() const noexcept { return buffer_.size() - buffer_start_; }

    std::shared_ptr<const ClientState> state_;
    const ClientOptions* options_;
    std::string url_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::string proxy_;          // empty: a direct connection
    EasyHandle easy_;
    MultiHandle multi_;
    HeaderList header_list_;
    HeaderList resolve_list_;
    char error_buffer_[CURL_ERROR_SIZE] = {};

    int status_ = 0;
    bool head_done_ = false;
    std::vector<Header> headers_;
    std::string buffer_;          // body bytes received and not yet read
    std::size_t buffer_start_ = 0;
    // While a read waits with nothing buffered, body bytes go straight into the
    // reader's span (a large read then costs one copy and no buffer growth).
    std::span<std::uint8_t> direct_;
    std::size_t direct_filled_ = 0;
    bool paused_ = false;
    bool finished_ = false;
    CURLcode result_ = CURLE_OK;
    std::uint64_t body_bytes_ = 0;
    bool over_cap_ = false;
    bool declared_too_large_ = false;  // the head declared more than the cap: no body byte is taken
    bool refused_address_ = false;
    std::string connected_ip_;
    std::uint64_t progress_ = 0;  // callbacks seen: any of them restarts the wait
};

}  // namespace larkspin::http
