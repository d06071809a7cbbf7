#pragma once
// A renderer's UDP sockets in the peer namespace of a VethPeer: one that sends
// discovery searches and receives the unicast replies, and one that is a member
// of the discovery group and receives the announcements, each with its
// time-to-live. Reads wait with a bound.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/veth_peer.hpp"

namespace larkspin::test {

inline sockaddr_in udp_endpoint(const char* ip, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &to.sin_addr);
    return to;
}

// A UDP socket of the peer namespace, as a renderer there would open it.
class PeerSocket {
public:
    // Bound to `ip` with a port of the system's choice, for sending searches.
    static PeerSocket searcher(const VethPeer& peer, const char* ip) {
        return PeerSocket(peer.in_peer([ip] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const sockaddr_in local = udp_endpoint(ip, 0);
            return ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 ? fd : -1;
        }));
    }
    // Bound to the discovery port, a member of the group on `ip`, reporting each
    // datagram's time-to-live.
    static PeerSocket group_member(const VethPeer& peer, const char* ip) {
        return PeerSocket(peer.in_peer([ip] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int on = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof on);
            const sockaddr_in local = udp_endpoint("0.0.0.0", 1900);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return -1;
            ip_mreq join{};
            ::inet_pton(AF_INET, "239.255.255.250", &join.imr_multiaddr);
            ::inet_pton(AF_INET, ip, &join.imr_interface);
            return ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) == 0 ? fd : -1;
        }));
    }

    ~PeerSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    PeerSocket(const PeerSocket&) = delete;
    PeerSocket& operator=(const PeerSocket&) = delete;

    bool ok() const { return fd_ >= 0; }

    void search(const std::string& st_line) const { send_to_group(search_text(st_line)); }

    void send_to_group(const std::string& datagram) const {
        const sockaddr_in to = udp_endpoint("239.255.255.250", 1900);
        ASSERT_EQ(::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
    }

    static std::string search_text(const std::string& st_line) {
        return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n" + st_line +
               "\r\n\r\n";
    }

    struct Datagram {
        std::string text;
        int ttl = -1;
    };

    // The next datagram, or nothing once `limit` has passed without one.
    std::optional<Datagram> receive(std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
        char buffer[4096];
        char control[CMSG_SPACE(sizeof(int))];
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(fd_, &message, 0);
        if (size < 0) return std::nullopt;
        Datagram got{std::string(buffer, static_cast<std::size_t>(size))};
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL) got.ttl = *reinterpret_cast<int*>(CMSG_DATA(c));
        }
        return got;
    }

    // Receives until a reply whose ST is `last_st` (included) has come.
    std::vector<std::string> replies_through(const std::string& last_st) const {
        std::vector<std::string> replies;
        while (auto got = receive()) {
            replies.push_back(got->text);
            if (got->text.find("\r\nST: " + last_st + "\r\n") != std::string::npos) break;
        }
        return replies;
    }

private:
    explicit PeerSocket(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace larkspin::test
