#include "core/netlib/smb_backend.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "core/base/netlib_uri.hpp"
#include "core/netlib/smb_client_conf.hpp"
#include "core/netlib/smb_client_thread.hpp"
#include "core/netlib/smb_dial.hpp"
#include "core/netlib/smb_endpoint.hpp"
#include "core/netlib/smb_errors.hpp"
#include "core/netlib/smb_library.hpp"
#include "core/text/percent.hpp"

namespace larkspin::netlib {
namespace {

// The limit for opening the TCP connection, dialled by us (smb_dial.hpp), and the
// client's limit for each answer once connected: a large folder on a slow server
// may take long to list without the server being gone.
constexpr std::chrono::milliseconds kConnectLimit{10'000};
constexpr int kAnswerLimitMs = 30'000;
// Open files kept per source for range reads.
constexpr std::size_t kKeptHandles = 8;
// The most a read allocates ahead of the bytes it has received.
constexpr std::size_t kReadGrowStep = 1 << 20;
constexpr std::uint16_t kAttrDirectory = 0x10;
constexpr std::uint16_t kAttrReparsePoint = 0x400;

std::int64_t millis_since_epoch(const struct timespec& t) {
    if (t.tv_sec <= 0) return 0;
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

std::string_view last_segment(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// libsmbclient's own debug lines would otherwise go to standard output.
void drop_client_log(void*, int, const char*) {}

// Runs one call into the library on its client thread (see smb_client_thread.hpp),
// making and freeing contexts included.
template <class T>
NetResult<T> on_client(const std::function<NetResult<T>()>& call) {
    std::optional<NetResult<T>> answered;
    smb::run_on_client_thread([&] { answered.emplace(call()); });
    return std::move(*answered);
}

}  // namespace

struct SmbBackend::Session {
    std::string server;  // "host:port"
    std::string share;
    std::string username;
    std::string password;

    struct Handle {
        std::string path;
        SMBCFILE* file = nullptr;
    };

    // Set with the first context: the library is opened on first use.
    const smb::ClientLibrary* lib = nullptr;
    SMBCCTX* context = nullptr;
    bool connected = false;
    std::vector<Handle> handles;  // least recently used first

    // Set by drop_connection; the call running on the client thread, or else
    // the next one, drops the context.
    std::atomic<bool> drop_requested{false};

    ~Session() { drop_context(); }

    // One call, on the client thread; the context goes with it when a drop was
    // asked meanwhile.
    class Use {
    public:
        explicit Use(Session& session) : session_(session) {
            // A drop asked just after the previous call let go.
            if (session_.drop_requested.exchange(false)) session_.drop_context();
        }
        ~Use() {
            if (session_.drop_requested.exchange(false)) session_.drop_context();
        }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        Session& session_;
    };

    std::string url(std::string_view path) const {
        std::string u = "smb://" + server + "/" + text::percent_encode(share);
        if (!path.empty()) u += "/" + text::percent_encode(path, true);
        return u;
    }

    static void authenticate(SMBCCTX* context, const char*, const char*, char*, int, char* user, int user_len,
                             char* pass, int pass_len) {
        const auto* self = static_cast<const Session*>(smb::client_library()->get_option_user_data(context));
        std::snprintf(user, static_cast<std::size_t>(user_len), "%s", self->username.c_str());
        std::snprintf(pass, static_cast<std::size_t>(pass_len), "%s", self->password.c_str());
    }

    NetResult<SMBCCTX*> ensure_context() {
        if (context) return context;
        const auto& library = smb::client_library();
        if (!library) return tl::unexpected(NetError::protocol(library.error()));
        lib = &*library;
        // A new context connects afresh: the server must take the TCP connection
        // within our limit first.
        if (const int dialled = smb::dial_within(server, kConnectLimit); dialled != 0)
            return tl::unexpected(smb::map_connect_error(dialled, !username.empty()));
        SMBCCTX* made = lib->new_context();
        if (!made) return tl::unexpected(NetError::protocol("the SMB client could not be set up"));
        lib->set_option_user_data(made, this);
        lib->set_function_auth_data_with_context(made, &Session::authenticate);
        lib->set_timeout(made, kAnswerLimitMs);
        // No reconnection option to set: the client checks its cached connection
        // before each call and, when it is gone, connects and signs in again by
        // itself; a connection failure also drops the whole context (fail below).
        lib->set_log_callback(made, nullptr, &drop_client_log);
        if (!username.empty()) {
            // Never fall back to an anonymous session, and require signing so that
            // a guest session offered for a wrong password is refused.
            lib->set_option_no_auto_anonymous_login(made, 1);
            if (const auto& conf = smb::signing_client_conf()) lib->set_configuration(made, conf->c_str());
        }
        if (!lib->init_context(made)) {
            lib->free_context(made, 1);
            return tl::unexpected(NetError::protocol("the SMB client could not be set up"));
        }
        context = made;
        connected = false;
        return context;
    }

    void drop_context() {
        handles.clear();  // their files go with the context
        if (context) lib->free_context(context, 1);
        context = nullptr;
        connected = false;
    }

    void close_handle(const Handle& handle) {
        if (context && handle.file) lib->get_function_close(context)(context, handle.file);
    }

    void forget_path(std::string_view path) {
        std::erase_if(handles, [&](const Handle& h) {
            if (h.path != path) return false;
            close_handle(h);
            return true;
        });
    }

    NetResult<Handle> handle_for(std::string_view path);
    NetResult<std::size_t> read_span(const Handle& handle, std::uint64_t offset, std::span<std::uint8_t> out);

    // Whether the server signs the user in: the client answers a refused sign-in and
    // a share that refuses the signed-in user with the same error, and the server's
    // list of shares (its IPC$ share) tells the two apart.
    bool signs_in() {
        errno = 0;
        SMBCFILE* shares = lib->get_function_opendir(context)(context, ("smb://" + server + "/").c_str());
        if (!shares) return false;
        lib->get_function_closedir(context)(context, shares);
        return true;
    }

    // The failure of the last client call; a gone server or connection drops the
    // context so that the next call dials afresh.
    NetError fail(int error_number) {
        const bool named = !username.empty();
        NetError error = connected ? smb::map_error(error_number, smb::Phase::Connected, named)
                                   : smb::map_connect_error(error_number, named,
                                                            named && error_number == EACCES && signs_in());
        if (error.kind == NetError::Kind::Unreachable || error.kind == NetError::Kind::Handshake) drop_context();
        return error;
    }
};

namespace smb {

std::optional<RemoteEntry> entry_from_listing(std::string_view name, std::uint16_t attributes, std::uint32_t mode,
                                             std::uint64_t size, std::int64_t modified_ms) {
    if (name == "." || name == "..") return std::nullopt;
    // Links and other reparse points are neither followed nor listed. Only those
    // whose reparse tag is a name surrogate need leaving out, but the SMB client
    // reports no tag: telling a link from, say, a deduplicated file is not
    // possible here, and following a link is the worse mistake, so every reparse
    // point goes.
    if ((attributes & kAttrReparsePoint) != 0 || S_ISLNK(mode)) return std::nullopt;
    if (name.empty() || !netlib_uri::is_safe_path(name) || name.find('/') != std::string_view::npos) return std::nullopt;
    const bool is_dir = (attributes & kAttrDirectory) != 0 || S_ISDIR(mode);
    return RemoteEntry{std::string(name), is_dir ? 0 : size, modified_ms, is_dir};
}

}  // namespace smb

NetResult<std::unique_ptr<SmbBackend>> SmbBackend::create(std::string_view server, std::string_view share,
                                                          std::optional<std::string> username,
                                                          std::optional<std::string> password) {
    auto share_name = smb::normalize_share(share);
    if (!share_name) return tl::unexpected(share_name.error());
    auto endpoint = smb::normalize_host(server);
    if (!endpoint) return tl::unexpected(endpoint.error());
    auto session = std::make_unique<Session>();
    session->server = std::move(*endpoint);
    session->share = std::move(*share_name);
    session->username = username.value_or("");
    session->password = password.value_or("");
    return std::unique_ptr<SmbBackend>(new SmbBackend(std::move(session)));
}

SmbBackend::SmbBackend(std::unique_ptr<Session> session) : session_(std::move(session)) {}
SmbBackend::~SmbBackend() {
    // Its context is freed where every other call into the library runs.
    smb::run_on_client_thread([this] { session_.reset(); });
}

NetResult<void> SmbBackend::probe() {
    return on_client<void>([&]() -> NetResult<void> {
        const Session::Use use(*session_);
        auto context = session_->ensure_context();
        if (!context) return tl::unexpected(context.error());
        struct stat st{};
        errno = 0;
        if (session_->lib->get_function_stat(*context)(*context, session_->url("").c_str(), &st) != 0)
            return tl::unexpected(session_->fail(errno));
        session_->connected = true;
        return {};
    });
}

NetResult<std::vector<RemoteEntry>> SmbBackend::list_folder(std::string_view folder) {
    return on_client<std::vector<RemoteEntry>>([&]() -> NetResult<std::vector<RemoteEntry>> {
        const Session::Use use(*session_);
        auto context = session_->ensure_context();
        if (!context) return tl::unexpected(context.error());
        SMBCCTX* c = *context;
        errno = 0;
        SMBCFILE* dir = session_->lib->get_function_opendir(c)(c, session_->url(folder).c_str());
        if (!dir) return tl::unexpected(session_->fail(errno));
        session_->connected = true;
        std::vector<RemoteEntry> entries;
        const auto next = session_->lib->get_function_readdirplus2(c);
        for (;;) {
            struct stat st{};
            errno = 0;
            const libsmb_file_info* info = next(c, dir, &st);
            if (!info) break;
            if (auto entry = smb::entry_from_listing(info->name ? info->name : "", info->attrs, st.st_mode, info->size,
                                                     millis_since_epoch(info->mtime_ts)))
                entries.push_back(std::move(*entry));
        }
        const int read_error = errno;
        session_->lib->get_function_closedir(c)(c, dir);
        if (read_error != 0 && read_error != ENOENT) return tl::unexpected(session_->fail(read_error));
        return entries;
    });
}

NetResult<RemoteEntry> SmbBackend::stat(std::string_view path) {
    return on_client<RemoteEntry>([&]() -> NetResult<RemoteEntry> {
        const Session::Use use(*session_);
        auto context = session_->ensure_context();
        if (!context) return tl::unexpected(context.error());
        struct stat st{};
        errno = 0;
        if (session_->lib->get_function_stat(*context)(*context, session_->url(path).c_str(), &st) != 0)
            return tl::unexpected(session_->fail(errno));
        session_->connected = true;
        return RemoteEntry{std::string(last_segment(path)), static_cast<std::uint64_t>(st.st_size),
                        millis_since_epoch(st.st_mtim), S_ISDIR(st.st_mode)};
    });
}

// With the library lock held: the kept handle of `path`, opened when missing (the
// least recently used of a full list is closed), now the most recently used.
NetResult<SmbBackend::Session::Handle> SmbBackend::Session::handle_for(std::string_view path) {
    auto made = ensure_context();
    if (!made) return tl::unexpected(made.error());
    SMBCCTX* c = *made;
    auto found = std::find_if(handles.begin(), handles.end(), [&](const Handle& h) { return h.path == path; });
    Handle handle;
    if (found != handles.end()) {
        handle = *found;
        handles.erase(found);
    } else {
        errno = 0;
        SMBCFILE* file = lib->get_function_open(c)(c, url(path).c_str(), O_RDONLY, 0);
        if (!file) return tl::unexpected(fail(errno));
        connected = true;
        // No size asked for: callers read within the size the listing gave, and
        // a read at the end answers no bytes, so an fstat would only cost a round trip.
        handle = {std::string(path), file};
        if (handles.size() >= kKeptHandles) {
            close_handle(handles.front());
            handles.erase(handles.begin());
        }
    }
    handles.push_back(handle);
    return handle;
}

// With the library lock held: up to `out.size()` bytes from `offset`, in as many
// client reads as it takes.
NetResult<std::size_t> SmbBackend::Session::read_span(const Handle& handle, std::uint64_t offset,
                                                      std::span<std::uint8_t> out) {
    SMBCCTX* c = context;
    errno = 0;
    if (lib->get_function_lseek(c)(c, handle.file, static_cast<off_t>(offset), SEEK_SET) < 0) {
        const int error_number = errno;
        forget_path(handle.path);
        return tl::unexpected(fail(error_number));
    }
    std::size_t got = 0;
    while (got < out.size()) {
        errno = 0;
        const ssize_t n = lib->get_function_read(c)(c, handle.file, out.data() + got, out.size() - got);
        if (n < 0) {
            const int error_number = errno;
            forget_path(handle.path);
            return tl::unexpected(fail(error_number));
        }
        if (n == 0) break;  // the end of the file
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void SmbBackend::drop_connection() {
    // The call holding the connection, or else the next one, drops it on the
    // client thread.
    session_->drop_requested = true;
}

NetResult<std::size_t> SmbBackend::read_into(std::string_view path, std::uint64_t offset, std::span<std::uint8_t> out) {
    return on_client<std::size_t>([&]() -> NetResult<std::size_t> {
        const Session::Use use(*session_);
        if (out.empty()) return std::size_t{0};
        auto handle = session_->handle_for(path);
        if (!handle) return tl::unexpected(handle.error());
        return session_->read_span(*handle, offset, out);
    });
}

NetResult<std::vector<std::uint8_t>> SmbBackend::read_range(std::string_view path, std::uint64_t offset,
                                                      std::uint64_t count) {
    return on_client<std::vector<std::uint8_t>>([&]() -> NetResult<std::vector<std::uint8_t>> {
        const Session::Use use(*session_);
        std::vector<std::uint8_t> bytes;
        if (count == 0) return bytes;
        auto handle = session_->handle_for(path);
        if (!handle) return tl::unexpected(handle.error());
        // Grown as the bytes arrive, so a size the server overstated costs no memory.
        while (bytes.size() < count) {
            const auto have = bytes.size();
            const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count - have, kReadGrowStep));
            bytes.resize(have + step);
            auto got = session_->read_span(*handle, offset + have, std::span(bytes).subspan(have, step));
            if (!got) return tl::unexpected(got.error());
            bytes.resize(have + *got);
            if (*got < step) break;  // the end of the file
        }
        return bytes;
    });
}

}  // namespace larkspin::netlib
