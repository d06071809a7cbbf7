/*
 * Picks the place that keeps the secrets, moves older entries there, and sends each read, write
 * and remove to it. Those three calls take mutex_ and run settle first, which returns at once
 * after it has succeeded and otherwise tries the move again. A null secret_service_ means that the
 * owner-only file is in charge. Keyring changes arrive through follow_keyring, which may swap the
 * keeper, settles again and then calls the listeners with no lock held.
 */
#include "platform/credential_store/credential_store.hpp"

#include "core/logging/log.hpp"
#include "platform/credential_store/file_io.hpp"
#include "platform/credential_store/keyring_watch.hpp"
#include "platform/credential_store/legacy_sealed_files.hpp"
#include "platform/credential_store/owner_only_file.hpp"
#include "platform/credential_store/secret_service.hpp"

namespace larkspin::credential_store {

namespace {

constexpr std::string_view kLogTarget = "larkspin::credential_store";
constexpr std::string_view kMarkerText =
    "The secrets of this data folder are kept in the desktop Secret Service (schema app.larkspin.Credential).\n"
    "Remove this file to keep them in credentials.plain, unencrypted, when no Secret Service is there.\n";

CredentialError kept_elsewhere(const std::filesystem::path& folder) {
    return store_error("the secrets of " + folder.string() +
                           " are kept in the desktop Secret Service, which this session does not offer; remove " +
                           (folder / kSecretServiceMarkerFileName).string() + " to keep them in " +
                           (folder / kPlainFileName).string() + " from now on",
                       CredentialError::Kind::Elsewhere);
}

bool file_exists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// A keeper on the session's Secret Service; none when the session offers none
// or it does not answer.
std::unique_ptr<SecretServiceKeeper> open_secret_service(const std::filesystem::path& folder) {
    if (!secret_service_offered()) return nullptr;
    auto opened = SecretServiceKeeper::open(folder);
    if (opened) return std::move(*opened);
    log::warn(kLogTarget, "the Secret Service does not answer", {{"err", opened.error().message}});
    return nullptr;
}

std::string_view keeper_name(Keeper keeper) {
    return keeper == Keeper::SecretService ? "Secret Service" : "owner-only file";
}

}  // namespace

CredentialStore::CredentialStore(std::filesystem::path folder)
    : folder_(std::move(folder)), file_(std::make_unique<OwnerOnlyFile>(folder_)) {}

CredentialStore::~CredentialStore() = default;

std::unique_ptr<CredentialStore> CredentialStore::open(std::filesystem::path folder) {
    // Plain new, since make_unique cannot reach the private constructor.
    std::unique_ptr<CredentialStore> store(new CredentialStore(std::move(folder)));
    // Watching first, so that a service that appears while the store looks for
    // one is not missed; the watch may take it in before the look below.
    store->watch_ = KeyringWatch::start([raw = store.get()](KeyringChange change) { raw->follow_keyring(change); });
    {
        std::lock_guard lock(store->mutex_);
        if (!store->secret_service_) store->secret_service_ = open_secret_service(store->folder_);
    }
    // Outside the block above because keeper() takes mutex_ itself, and one thread must not lock a
    // std::mutex twice.
    log::info(kLogTarget, "credential store opened", {{"keeper", keeper_name(store->keeper())}});
    store->settle_at_open();
    return store;
}

// No watch is started and no Secret Service is looked for, so secret_service_ stays null for good.
// A marker left by an earlier run still makes settle report the secrets as kept elsewhere.
std::unique_ptr<CredentialStore> CredentialStore::open_owner_only(std::filesystem::path folder) {
    std::unique_ptr<CredentialStore> store(new CredentialStore(std::move(folder)));
    store->settle_at_open();
    return store;
}

void CredentialStore::settle_at_open() {
    std::lock_guard lock(mutex_);
    if (auto settled = settle(); !settled)
        log::warn(kLogTarget, "the credential store cannot serve its secrets", {{"err", settled.error().message}});
}

Keeper CredentialStore::keeper() const {
    std::lock_guard lock(mutex_);
    return secret_service_ ? Keeper::SecretService : Keeper::OwnerOnlyFile;
}

void CredentialStore::on_keyring_change(std::function<void()> listener) {
    std::lock_guard lock(listeners_mutex_);
    listeners_.push_back(std::move(listener));
}

void CredentialStore::follow_keyring(KeyringChange change) {
    {
        std::lock_guard lock(mutex_);
        // A service that appeared is a new one (a daemon started, or started
        // again): the session the old keeper opened is not valid there.
        if (change == KeyringChange::ServiceAppeared || !secret_service_) {
            // Tells a first service from a replacement, as only the first is logged. If opening
            // fails, the present keeper stays.
            const bool had_one = secret_service_ != nullptr;
            if (auto fresh = open_secret_service(folder_)) {
                secret_service_ = std::move(fresh);
                if (!had_one) log::info(kLogTarget, "the Secret Service appeared; it keeps the secrets from now on");
            }
        }
        // Cleared so that settle does its work again, for a new keeper or for a collection that
        // has just unlocked.
        settled_ = false;
        if (auto settled = settle(); !settled)
            log::warn(kLogTarget, "the credential store cannot serve its secrets", {{"err", settled.error().message}});
    }
    // The listeners are called from a copy, after both locks are released: one may read the store,
    // which takes mutex_, or add another listener, which takes listeners_mutex_. Either would
    // deadlock if the lock were still held here.
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(listeners_mutex_);
        listeners = listeners_;
    }
    for (const auto& listener : listeners) listener();
}

// Collects the older entries, writes them to the present keeper, marks the folder if the Secret
// Service took them, then removes the sources, returning at the first failure. settled_ becomes
// true only at the end, so a run cut short is repeated by the next call.
tl::expected<void, CredentialError> CredentialStore::settle() {
    if (settled_) return {};
    const auto marker = folder_ / kSecretServiceMarkerFileName;
    // Without this refusal, read could return none for a secret that the keyring holds, and write
    // would start a second set in the file.
    if (!secret_service_ && file_exists(marker)) return tl::unexpected(kept_elsewhere(folder_));

    auto legacy = read_legacy_entries(folder_);
    if (!legacy) return tl::unexpected(legacy.error());
    Entries moving = legacy->value_or(Entries{});
    if (secret_service_) {
        // With a and b in the sealed files, and b and c in the owner-only file, `moving` ends as
        // a, b and c, with b taken from the owner-only file.
        auto plain = file_->read_all();
        if (!plain) return tl::unexpected(plain.error());
        // The owner-only file is the newer of the two where both name an entry.
        for (auto& [name, secret] : *plain) moving.insert_or_assign(name, std::move(secret));
    }
    SecretKeeper& keeper = secret_service_ ? static_cast<SecretKeeper&>(*secret_service_) : *file_;
    for (const auto& [name, secret] : moving)
        if (auto written = keeper.write(name, secret); !written) return written;
    // The marker comes after the entries and before the sources go: if it cannot be written, the
    // old files are still there for the next try.
    if (secret_service_ && !moving.empty())
        if (auto marked = mark_secret_service(); !marked) return marked;

    // Sources go only once everything they held is kept elsewhere.
    if (*legacy)
        if (auto removed = remove_legacy_files(folder_); !removed) return removed;
    if (secret_service_) {
        if (auto removed = file_->discard(); !removed) return removed;
        // A marker over an emptied keyring would only block a later headless run.
        if (moving.empty() && file_exists(marker)) {
            // A failed query fails the whole settle instead of counting as an empty keyring, so
            // the marker is not removed while secrets may still be there.
            auto holds = secret_service_->holds_any();
            if (!holds) return tl::unexpected(holds.error());
            if (!*holds)
                if (auto removed = remove_file(marker); !removed) return removed;
        }
    }
    if (!moving.empty())
        log::info(kLogTarget, "stored secrets moved", {{"entries", static_cast<std::int64_t>(moving.size())}});
    settled_ = true;
    return {};
}

tl::expected<void, CredentialError> CredentialStore::mark_secret_service() {
    const auto marker = folder_ / kSecretServiceMarkerFileName;
    // An existing marker is left as it is, so later writes cost only this check.
    if (file_exists(marker)) return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(kMarkerText.data());
    return replace_owner_only(marker, std::span(bytes, kMarkerText.size()));
}

tl::expected<std::optional<std::string>, CredentialError> CredentialStore::read(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (auto settled = settle(); !settled) return tl::unexpected(settled.error());
    if (secret_service_) return secret_service_->read(name);
    return file_->read(name);
}

tl::expected<void, CredentialError> CredentialStore::write(std::string_view name, std::string_view secret) {
    std::lock_guard lock(mutex_);
    if (auto settled = settle(); !settled) return settled;
    if (!secret_service_) return file_->write(name, secret);
    // The keyring must take the secret first, so that a failed write does not create a marker for
    // a keyring that holds nothing.
    if (auto written = secret_service_->write(name, secret); !written) return written;
    return mark_secret_service();
}

tl::expected<void, CredentialError> CredentialStore::remove(std::string_view name) {
    std::lock_guard lock(mutex_);
    if (auto settled = settle(); !settled) return settled;
    if (secret_service_) return secret_service_->remove(name);
    return file_->remove(name);
}

}  // namespace larkspin::credential_store
