#pragma once
// A private icecast2 on 127.0.0.1 for tests of live stations, fed by ffmpeg
// from a lavfi source; it stops with the object.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <csignal>
#include <fstream>

#include "support/program.hpp"
#include "support/wait.hpp"

namespace larkspin::test {

// The private server: its own configuration, logs and port; run as nobody when
// the tests run as root, since icecast2 refuses to run as root.
class Icecast {
public:
    Icecast(const std::filesystem::path& dir, int port) : dir_(dir), port_(port) {
        std::filesystem::create_directories(dir_ / "log");
        std::filesystem::permissions(dir_, std::filesystem::perms::all);
        std::filesystem::permissions(dir_ / "log", std::filesystem::perms::all);
        std::ofstream(dir_ / "icecast.xml") << config();
    }
    ~Icecast() { stop(); }

    // Whether the server answers its own credentials; if not, failure() says why.
    bool start() {
        server_ = std::make_unique<Program>(Launch{{"icecast2", "-c", (dir_ / "icecast.xml").string()},
                                                               program_env(dir_ / "env"), dir_ / "out.txt",
                                                               dir_ / "err.txt"});
        // Another test's server on the same port (taken between the port's choice
        // and this bind) would refuse these credentials, so a 200 is this one's.
        std::string status;
        const bool up = wait_until([&] {
            status = status_of("/admin/stats", admin());
            return status == "200" || server_->exit_status().has_value();
        }, std::chrono::seconds(10)) && !server_->exit_status();
        failure_ = up ? std::string()
                      : "icecast2 did not answer on 127.0.0.1:" + std::to_string(port_) + " (last status \"" + status +
                            "\"): " + server_->report() + "\n--- error.log ---\n" + read_tail(dir_ / "log" / "error.log");
        return up;
    }
    // Why the last start() failed: the server's exit status or last answer, what it
    // printed and the tail of its error log; empty after a start that worked.
    const std::string& failure() const { return failure_; }
    void stop() {
        stop_feed();
        if (server_) server_->stop(SIGTERM, std::chrono::seconds(10));
        server_.reset();
    }

    // ffmpeg sends `source` (a lavfi graph) encoded with `codec` to `mount` in real time.
    // A source that gave up before the mount went up (a server just restarted may
    // still refuse it, on a busy machine) is started again, within the same wait.
    bool feed(const std::string& mount, const std::string& source, const std::vector<std::string>& codec,
              const std::string& format, const std::string& content_type) {
        std::vector<std::string> argv{"ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-f", "lavfi", "-i", source};
        argv.insert(argv.end(), codec.begin(), codec.end());
        for (const std::string& a : {std::string("-content_type"), content_type, std::string("-f"), format,
                                     "icecast://source:" + password_ + "@127.0.0.1:" + std::to_string(port_) + mount})
            argv.push_back(a);
        const Launch launch{argv, program_env(dir_ / "feed"), dir_ / "feed.out", dir_ / "feed.err"};
        feeds_.emplace_back(mount, std::make_unique<Program>(launch));
        Program* fed = feeds_.back().second.get();
        return wait_until([&] {
            if (status_of("/admin/listclients?mount=" + mount, admin()) == "200") return true;
            if (fed->exit_status()) {
                feeds_.back().second = std::make_unique<Program>(launch);
                fed = feeds_.back().second.get();
            }
            return false;
        }, std::chrono::seconds(10));
    }
    void stop_feed() {
        for (auto& [mount, feed] : feeds_) feed->stop(SIGTERM, std::chrono::seconds(10));
        feeds_.clear();
    }
    // Stops the feed of `mount` only; the others go on.
    void stop_feed(const std::string& mount) {
        for (auto& [fed, feed] : feeds_)
            if (fed == mount) feed->stop(SIGTERM, std::chrono::seconds(10));
        std::erase_if(feeds_, [&](const auto& f) { return f.first == mount; });
    }

    // Announces a new song on an MP3 mount, as a source client's metadata update does.
    bool set_title(const std::string& mount, const std::string& song_query) {
        return status_of("/admin/metadata?mount=" + mount + "&mode=updinfo&song=" + song_query, admin()) ==
               "200";
    }

    std::string url(const std::string& mount) const { return "http://127.0.0.1:" + std::to_string(port_) + mount; }

private:
    std::string admin() const { return "admin:" + password_; }

    std::string status_of(const std::string& path, const std::string& user) const {
        const auto r = run(Launch{{"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "2",
                                               "-u", user, url(path)},
                                              program_env(dir_ / "curl"), dir_ / "curl.out", dir_ / "curl.err"},
                                 std::chrono::seconds(5));
        return r.out;
    }

    std::string config() const {
        const std::string owner =
            ::geteuid() == 0 ? "<changeowner><user>nobody</user><group>nogroup</group></changeowner>" : "";
        return "<icecast><limits><clients>20</clients><sources>4</sources><queue-size>524288</queue-size>"
               "<client-timeout>30</client-timeout><header-timeout>15</header-timeout><source-timeout>10</source-timeout>"
               "<burst-size>65535</burst-size></limits>"
               "<authentication><source-password>" + password_ + "</source-password><admin-user>admin</admin-user>"
               "<admin-password>" + password_ + "</admin-password></authentication><hostname>127.0.0.1</hostname>"
               "<listen-socket><port>" + std::to_string(port_) + "</port><bind-address>127.0.0.1</bind-address>"
               "</listen-socket><fileserve>0</fileserve><paths><basedir>/usr/share/icecast2</basedir><logdir>" +
               (dir_ / "log").string() + "</logdir><webroot>/usr/share/icecast2/web</webroot>"
               "<adminroot>/usr/share/icecast2/admin</adminroot></paths><logging><accesslog>access.log</accesslog>"
               "<errorlog>error.log</errorlog><loglevel>3</loglevel></logging><security><chroot>0</chroot>" + owner +
               "</security></icecast>";
    }

    std::filesystem::path dir_;
    int port_;
    // The instance's own, so that no other test's server answers for it.
    std::string password_ = "pw-" + std::to_string(::getpid()) + "-" + std::to_string(port_);
    std::unique_ptr<Program> server_;
    std::string failure_;
    std::vector<std::pair<std::string, std::unique_ptr<Program>>> feeds_;  // by mount
};


}  // namespace larkspin::test
