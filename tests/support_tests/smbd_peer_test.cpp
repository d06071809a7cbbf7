// The test's smbd counts as running only when it is the server on its port: a
// port that another server took before smbd could bind it is no share.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_port.hpp"
#include "support/smbd_peer.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

// A listener of this process on `port` of 127.0.0.1, as a program that asks for
// that very port binds it (beside the peer's reservation); -1 when it cannot.
int listen_on(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const sockaddr_in address = loopback_address(port);
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(SmbdPeer, AServerThatFindsItsPortTakenDoesNotCountAsRunning) {
    TempDir dir;
    SmbdPeer smbd(dir.path() / "smbd", {{"music", dir.path(), false, false}}, "pw");
    ASSERT_TRUE(smbd.running()) << smbd.failure();
    EXPECT_FALSE(listens_on_loopback(::getpid(), smbd.port()));

    // Gone, and its port taken by another server before it comes back.
    smbd.stop();
    const int other = listen_on(smbd.port());
    ASSERT_GE(other, 0);
    EXPECT_TRUE(listens_on_loopback(::getpid(), smbd.port()));
    EXPECT_FALSE(smbd.start());
    EXPECT_FALSE(smbd.running());
    EXPECT_NE(smbd.failure().find("smbd did not accept connections on " + smbd.endpoint()), std::string::npos)
        << smbd.failure();
    ::close(other);

    EXPECT_TRUE(smbd.start()) << smbd.failure();
}

}  // namespace
}  // namespace larkspin::test
