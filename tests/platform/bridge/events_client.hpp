#pragma once
// A minimal WebSocket client of /events for tests: the opening handshake over
// the HTTP test client, then text frames (masked, as a client must send them)
// and the server's frames, continuations included. Real browsers are covered
// by the interface test.
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <optional>
#include <random>
#include <string>

#include "http_client.hpp"

namespace larkspin::test {

class EventsClient {
public:
    explicit EventsClient(std::uint16_t port) : port_(port), http_(port) {}

    // The handshake's status (101 when accepted); `headers` go on the request.
    unsigned open(const Headers& headers, const std::string& target = "/events") {
        if (http_.connect()) return 0;
        const std::string key = base64(random_bytes(16));
        auto req = make_request(http::verb::get, port_, target, headers);
        req.set(http::field::upgrade, "websocket");
        req.set(http::field::connection, "Upgrade");
        req.set(http::field::sec_websocket_key, key);
        req.set(http::field::sec_websocket_version, "13");
        const auto res = http_.send(req);  // bytes after the 101 stay in the buffer
        if (res.status == 101) {
            // The server proves it read the key (RFC 6455, section 4.2.2).
            const std::string expected = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
            unsigned char digest[SHA_DIGEST_LENGTH];
            SHA1(reinterpret_cast<const unsigned char*>(expected.data()), expected.size(), digest);
            accept_ok_ = res.header("sec-websocket-accept") == base64(std::string(reinterpret_cast<char*>(digest), sizeof digest));
        }
        return res.status;
    }

    bool accept_ok() const { return accept_ok_; }

    // The next whole text message, or nothing when the connection ends or the
    // wait runs out.
    std::optional<std::string> read() {
        std::string message;
        for (;;) {
            if (!fill(2)) return std::nullopt;
            const auto* head = bytes();
            const bool fin = head[0] & 0x80;
            const int opcode = head[0] & 0x0f;
            std::uint64_t length = head[1] & 0x7f;
            std::size_t header = 2;
            if (length == 126 || length == 127) {
                const std::size_t extra = length == 126 ? 2 : 8;
                if (!fill(2 + extra)) return std::nullopt;
                head = bytes();
                length = 0;
                for (std::size_t i = 0; i < extra; ++i) length = (length << 8) | head[2 + i];
                header += extra;
            }
            if (!fill(header + length)) return std::nullopt;
            const std::string payload(reinterpret_cast<const char*>(bytes()) + header, length);
            http_.buffer().consume(header + length);
            if (opcode == 0x8) return std::nullopt;  // close
            if (opcode == 0x9 || opcode == 0xA) continue;  // ping, pong
            message += payload;
            if (fin) return message;
        }
    }

    error_code write(const std::string& text) {
        std::string frame{static_cast<char>(0x81)};
        if (text.size() < 126) {
            frame += static_cast<char>(0x80 | text.size());
        } else {
            frame += static_cast<char>(0x80 | 126);
            frame += static_cast<char>(text.size() >> 8);
            frame += static_cast<char>(text.size() & 0xff);
        }
        const auto mask = random_bytes(4);
        frame += mask;
        for (std::size_t i = 0; i < text.size(); ++i) frame += static_cast<char>(text[i] ^ mask[i % 4]);
        return http_.write_raw(frame);
    }

private:
    const unsigned char* bytes() { return static_cast<const unsigned char*>(http_.buffer().data().data()); }

    // Reads until the buffer holds at least `n` bytes.
    bool fill(std::size_t n) {
        while (http_.buffer().size() < n)
            if (!http_.read_more()) return false;
        return true;
    }

    static std::string random_bytes(std::size_t n) {
        static std::mt19937 engine{std::random_device{}()};
        std::string out(n, '\0');
        for (auto& c : out) c = static_cast<char>(engine() & 0xff);
        return out;
    }

    static std::string base64(const std::string& bytes) {
        std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
        out.resize(static_cast<std::size_t>(n));
        return out;
    }

    std::uint16_t port_;
    TestClient http_;
    bool accept_ok_ = false;
};

}  // namespace larkspin::test
