#pragma once
// A private Samba server on 127.0.0.1 for tests and benchmarks: its configuration
// keeps every file it writes under `work` and listens on a high port, so it runs
// beside the system's without root's folders; its one account is added to a
// private password database.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::test {

struct SmbdShare {
    std::string name;
    std::filesystem::path folder;
    bool guest_ok = false;
    // For tests that change the share through the server, as another client would.
    bool writable = false;
    // A share the test's user signs in to the server for but may not connect.
    bool refuses_test_user = false;
};

// The account the server knows: the user running the test (Samba accounts must be
// system users).
inline std::string smb_test_user() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw && pw->pw_name ? pw->pw_name : "root";
}

// The server's sockets (its messaging, RPC and pid folders) go below `sockets`,
// the rest below `work`.
inline void write_smbd_conf(const std::filesystem::path& conf, const std::filesystem::path& work,
                            const std::filesystem::path& sockets, int port, const std::vector<SmbdShare>& shares) {
    const auto place = [&](std::string_view sub) {
        return sub == "lock" || sub == "pid" || sub == "ncalrpc" ? sockets / sub : work / sub;
    };
    for (const char* sub : {"private", "lock", "state", "cache", "pid", "ncalrpc", "log"})
        std::filesystem::create_directories(place(sub));
    std::ofstream out(conf);
    const auto dir = [&](const char* sub) { return place(sub).string(); };
    out << "[global]\n"
        << "  smb ports = " << port << "\n"
        << "  interfaces = 127.0.0.1\n"
        << "  bind interfaces only = yes\n"
        << "  private dir = " << dir("private") << "\n"
        << "  lock directory = " << dir("lock") << "\n"
        << "  state directory = " << dir("state") << "\n"
        << "  cache directory = " << dir("cache") << "\n"
        << "  pid directory = " << dir("pid") << "\n"
        << "  ncalrpc dir = " << dir("ncalrpc") << "\n"
        << "  log file = " << dir("log") << "/smbd.log\n"
        << "  passdb backend = tdbsam:" << dir("private") << "/passdb.tdb\n"
        << "  server role = standalone server\n"
        << "  map to guest = Bad Password\n"
        << "  guest account = nobody\n"
        << "  disable netbios = yes\n"
        << "  load printers = no\n"
        << "  printing = bsd\n"
        << "  printcap name = /dev/null\n"
        << "  disable spoolss = yes\n"
        << "  server min protocol = SMB2\n"
        << "  follow symlinks = yes\n"
        << "  wide links = no\n";
    for (const auto& share : shares)
        out << "[" << share.name << "]\n"
            << "  path = " << share.folder.string() << "\n"
            << "  read only = " << (share.writable ? "no" : "yes") << "\n"
            << "  guest ok = " << (share.guest_ok ? "yes" : "no") << "\n"
            << (share.refuses_test_user ? "  invalid users = " + smb_test_user() + "\n" : std::string());
}

// The server in the foreground. It makes a process group of its own, which it
// signals when it stops: with --no-process-group it would signal the test's.
inline std::vector<std::string> smbd_argv(const std::filesystem::path& conf) {
    return {"/usr/sbin/smbd", "--foreground", "--debug-stdout", "-d", "1", "-s", conf.string()};
}

// Adds (or replaces) `user` with `password` in the server's password database;
// whether smbpasswd succeeded. What it said goes into smbpasswd.txt beside `conf`.
inline bool add_smb_user(const std::filesystem::path& conf, const std::string& user, const std::string& password) {
    const std::string command = "/usr/bin/smbpasswd -c '" + conf.string() + "' -a -s '" + user + "' >'" +
                                (conf.parent_path() / "smbpasswd.txt").string() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "w");
    if (!pipe) return false;
    std::fprintf(pipe, "%s\n%s\n", password.c_str(), password.c_str());
    return ::pclose(pipe) == 0;
}

}  // namespace larkspin::test
