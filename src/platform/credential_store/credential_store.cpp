#include "platform/credential_store/credential_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/credential_store/sealed_entries.hpp"

namespace larkspin::credential_store {

namespace {

constexpr mode_t kOwnerOnly = 0600;

using Bytes = std::vector<std::uint8_t>;

CredentialError store_error(std::string_view what) {
    return CredentialError{"credential store: " + std::string(what)};
}

CredentialError errno_error(std::string_view what, const std::filesystem::path& path) {
    return store_error(std::string(what) + " " + path.string() + ": " + std::strerror(errno));
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// None when the file does not exist.
tl::expected<std::optional<Bytes>, CredentialError> read_whole(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno == ENOENT) return std::nullopt;
        return tl::unexpected(errno_error("cannot open", path));
    }
    Bytes out;
    std::uint8_t chunk[4096];
    while (true) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(errno_error("cannot read", path));
        }
        if (n == 0) break;
        out.insert(out.end(), chunk, chunk + n);
    }
    return out;
}

tl::expected<void, CredentialError> write_fd(int fd, std::span<const std::uint8_t> bytes,
                                             const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return tl::unexpected(errno_error("cannot write", path));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    if (::fsync(fd) != 0) return tl::unexpected(errno_error("cannot flush", path));
    return {};
}

// Writes a new owner-only file beside `target` and renames it over the target,
// so a reader sees the old entries or the new ones, never a mix.
tl::expected<void, CredentialError> replace_owner_only(const std::filesystem::path& target,
                                                       std::span<const std::uint8_t> bytes) {
    std::filesystem::path partial = target;
    partial += ".partial-" + std::to_string(::getpid());
    ::unlink(partial.c_str());
    {
        FileDescriptor fd(::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly));
        if (!fd.valid()) return tl::unexpected(errno_error("cannot create", partial));
        // The process umask may only narrow the mode; make it exact anyway.
        ::fchmod(fd.get(), kOwnerOnly);
        if (auto written = write_fd(fd.get(), bytes, partial); !written) {
            ::unlink(partial.c_str());
            return written;
        }
    }
    if (::rename(partial.c_str(), target.c_str()) != 0) {
        auto failed = errno_error("cannot replace", target);
        ::unlink(partial.c_str());
        return tl::unexpected(std::move(failed));
    }
    return {};
}

tl::expected<std::optional<Bytes>, CredentialError> read_key(const std::filesystem::path& folder) {
    auto key = read_whole(folder / kKeyFileName);
    if (!key) return tl::unexpected(key.error());
    if (*key && (*key)->size() != kSealKeyBytes) return tl::unexpected(store_error("key file has the wrong size"));
    return key;
}

// The key, created (owner-only, never replacing one that exists) when missing.
tl::expected<Bytes, CredentialError> key_for_writing(const std::filesystem::path& folder) {
    auto existing = read_key(folder);
    if (!existing) return tl::unexpected(existing.error());
    if (*existing) return std::move(**existing);
    auto fresh = random_bytes(kSealKeyBytes);
    if (!fresh) return tl::unexpected(store_error(fresh.error()));
    const auto path = folder / kKeyFileName;
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly));
    if (!fd.valid()) {
        // Another process made it first: use theirs.
        if (errno == EEXIST) {
            auto theirs = read_key(folder);
            if (!theirs) return tl::unexpected(theirs.error());
            if (*theirs) return std::move(**theirs);
        }
        return tl::unexpected(errno_error("cannot create", path));
    }
    ::fchmod(fd.get(), kOwnerOnly);
    if (auto written = write_fd(fd.get(), *fresh, path); !written) {
        ::unlink(path.c_str());
        return tl::unexpected(written.error());
    }
    return std::move(*fresh);
}

tl::expected<Entries, CredentialError> load_entries(const std::filesystem::path& folder,
                                                    const std::optional<Bytes>& key) {
    auto sealed = read_whole(folder / kStoreFileName);
    if (!sealed) return tl::unexpected(sealed.error());
    if (!*sealed) return Entries{};
    if (!key) return tl::unexpected(store_error("the store file's key is missing"));
    auto plain = open_sealed(*key, **sealed);
    if (!plain) return tl::unexpected(store_error(plain.error()));
    auto entries = decode_entries(*plain);
    if (!entries) return tl::unexpected(store_error("store file is malformed"));
    return std::move(*entries);
}

tl::expected<void, CredentialError> save_entries(const std::filesystem::path& folder, const Bytes& key,
                                                 const Entries& entries) {
    auto sealed = seal(key, encode_entries(entries));
    if (!sealed) return tl::unexpected(store_error(sealed.error()));
    return replace_owner_only(folder / kStoreFileName, *sealed);
}

tl::expected<void, CredentialError> ensure_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return tl::unexpected(store_error("cannot create " + folder.string() + ": " + ec.message()));
    return {};
}

}  // namespace

tl::expected<std::optional<std::string>, CredentialError> CredentialStore::read(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto key = read_key(folder_);
    if (!key) return tl::unexpected(key.error());
    auto entries = load_entries(folder_, *key);
    if (!entries) return tl::unexpected(entries.error());
    const auto found = entries->find(name);
    if (found == entries->end()) return std::nullopt;
    return found->second;
}

tl::expected<void, CredentialError> CredentialStore::write(std::string_view name, std::string_view secret) {
    std::lock_guard lock(mutex_);
    if (auto made = ensure_folder(folder_); !made) return made;
    // The entries first: a store whose key is gone must not get a new key.
    auto existing_key = read_key(folder_);
    if (!existing_key) return tl::unexpected(existing_key.error());
    auto entries = load_entries(folder_, *existing_key);
    if (!entries) return tl::unexpected(entries.error());
    auto key = key_for_writing(folder_);
    if (!key) return tl::unexpected(key.error());
    entries->insert_or_assign(std::string(name), std::string(secret));
    return save_entries(folder_, *key, *entries);
}

tl::expected<void, CredentialError> CredentialStore::remove(std::string_view name) {
    std::lock_guard lock(mutex_);
    auto key = read_key(folder_);
    if (!key) return tl::unexpected(key.error());
    auto entries = load_entries(folder_, *key);
    if (!entries) return tl::unexpected(entries.error());
    const auto found = entries->find(name);
    if (found == entries->end()) return {};
    entries->erase(found);
    return save_entries(folder_, **key, *entries);
}

}  // namespace larkspin::credential_store
