#include "platform/credential_store/secret_service.hpp"

#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

namespace larkspin::credential_store {

namespace {

constexpr const char* kFolderAttribute = "folder";
constexpr const char* kNameAttribute = "name";
constexpr std::string_view kLabelPrefix = "Larkspin: ";
constexpr int kBusQueryTimeoutMs = 5000;

const SecretSchema* credential_schema() {
    static const SecretSchema schema = {
        "app.larkspin.Credential",
        SECRET_SCHEMA_NONE,
        {{kFolderAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}, {kNameAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    return &schema;
}

struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
using HashTable = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

struct VariantUnref {
    void operator()(GVariant* variant) const noexcept { g_variant_unref(variant); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

struct ItemListFree {
    void operator()(GList* list) const noexcept { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

// The out-parameter of a GLib call and its release.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ~ErrorSlot() {
        if (error_) g_error_free(error_);
    }
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    GError** out() { return &error_; }
    bool failed() const { return error_ != nullptr; }
    // A refusal of the service because the collection is locked keeps that kind.
    CredentialError as_error(std::string_view what) const {
        const bool locked = error_ && g_error_matches(error_, SECRET_ERROR, SECRET_ERROR_IS_LOCKED);
        return store_error("Secret Service: " + std::string(what) + ": " + (error_ ? error_->message : "no answer"),
                           locked ? CredentialError::Kind::Locked : CredentialError::Kind::Failed);
    }

private:
    GError* error_ = nullptr;
};

CredentialError locked_error(const std::string& name) {
    return store_error("the desktop keyring that keeps " + name + " is locked; it is read once the keyring is unlocked",
                       CredentialError::Kind::Locked);
}

// The session bus, when one is named: never autolaunched for this question.
bool session_bus_named() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::is_socket(std::filesystem::path(runtime) / "bus", ec);
}

// GLib's shared session-bus connection, told not to end the process when the bus
// goes away (its default for the shared connection).
GObjectPtr<GDBusConnection> session_bus() {
    ErrorSlot error;
    GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (bus) g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    return bus;
}

Variant bus_query(GDBusConnection* bus, const char* method, GVariant* args, const char* reply_type) {
    ErrorSlot error;
    return Variant(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", method, args, G_VARIANT_TYPE(reply_type),
                                               G_DBUS_CALL_FLAGS_NONE, kBusQueryTimeoutMs, nullptr, error.out()));
}

bool secrets_name_owned(GDBusConnection* bus) {
    const auto reply = bus_query(bus, "NameHasOwner", g_variant_new("(s)", kSecretServiceBusName), "(b)");
    gboolean owned = FALSE;
    if (reply) g_variant_get(reply.get(), "(b)", &owned);
    return owned;
}

bool secrets_name_activatable(GDBusConnection* bus) {
    const auto reply = bus_query(bus, "ListActivatableNames", nullptr, "(as)");
    if (!reply) return false;
    GVariantIter* names = nullptr;
    g_variant_get(reply.get(), "(as)", &names);
    bool found = false;
    const gchar* name = nullptr;
    while (g_variant_iter_loop(names, "&s", &name)) found = found || std::string_view(name) == kSecretServiceBusName;
    g_variant_iter_free(names);
    return found;
}

// Whether any item matches, locked ones included.
tl::expected<bool, CredentialError> holds(SecretService* service, GHashTable* attributes) {
    ErrorSlot error;
    ItemList items(
        secret_service_search_sync(service, credential_schema(), attributes, SECRET_SEARCH_ALL, nullptr, error.out()));
    if (error.failed()) return tl::unexpected(error.as_error("cannot search"));
    return items != nullptr;
}

}  // namespace

bool secret_service_offered() {
    if (!session_bus_named()) return false;
    const auto bus = session_bus();
    return bus && (secrets_name_owned(bus.get()) || secrets_name_activatable(bus.get()));
}

struct SecretServiceKeeper::Impl {
    GObjectPtr<GDBusConnection> bus;  // held so that its exit-on-close setting stays ours
    GObjectPtr<SecretService> service;
    std::string folder;

    // Attributes naming one entry, or every entry of the folder when `name` is null.
    HashTable attributes(const std::string* name) const {
        HashTable table(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(table.get(), const_cast<char*>(kFolderAttribute), const_cast<char*>(folder.c_str()));
        if (name) g_hash_table_insert(table.get(), const_cast<char*>(kNameAttribute), const_cast<char*>(name->c_str()));
        return table;
    }
};

SecretServiceKeeper::SecretServiceKeeper(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SecretServiceKeeper::~SecretServiceKeeper() = default;

tl::expected<std::unique_ptr<SecretServiceKeeper>, CredentialError> SecretServiceKeeper::open(
    const std::filesystem::path& folder) {
    auto impl = std::make_unique<Impl>();
    impl->bus = session_bus();
    if (!impl->bus) return tl::unexpected(store_error("Secret Service: no session bus"));
    ErrorSlot error;
    // A private service object, not libsecret's process-wide one, so that a new
    // bus (a new login, a test's own bus) is found by the next open.
    impl->service.reset(
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    if (!impl->service) return tl::unexpected(error.as_error("cannot connect"));
    // A keyring daemon started on demand outside a desktop login has no default
    // collection: every store would fail, so such a service keeps nothing and
    // the owner-only file serves instead.
    ErrorSlot alias_error;
    GObjectPtr<SecretCollection> default_collection(secret_collection_for_alias_sync(
        impl->service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, alias_error.out()));
    if (alias_error.failed()) return tl::unexpected(alias_error.as_error("cannot find the default collection"));
    if (!default_collection) return tl::unexpected(store_error("Secret Service: no default collection"));
    impl->folder = std::filesystem::absolute(folder).lexically_normal().string();
    return std::unique_ptr<SecretServiceKeeper>(new SecretServiceKeeper(std::move(impl)));
}

// libsecret's lookup answers nothing alike for a missing item and for one it
// could not unlock (the prompt dismissed, or no prompt on offer): a search that
// also lists locked items tells the two apart.
tl::expected<std::optional<std::string>, CredentialError> SecretServiceKeeper::read(std::string_view name) {
    const std::string key(name);
    const auto attributes = impl_->attributes(&key);
    ErrorSlot error;
    ItemList items(secret_service_search_sync(
        impl_->service.get(), credential_schema(), attributes.get(),
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
        nullptr, error.out()));
    if (error.failed()) return tl::unexpected(error.as_error("cannot read " + key));
    if (!items) return std::nullopt;
    for (GList* at = items.get(); at; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        if (secret_item_get_locked(item)) continue;
        Value value(secret_item_get_secret(item));
        if (!value) return tl::unexpected(store_error("Secret Service: " + key + " was stored without its secret"));
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return std::string(bytes, length);
    }
    return tl::unexpected(locked_error(key));
}

tl::expected<void, CredentialError> SecretServiceKeeper::write(std::string_view name, std::string_view secret) {
    const std::string key(name);
    const auto attributes = impl_->attributes(&key);
    const std::string label = std::string(kLabelPrefix) + key;
    Value value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    ErrorSlot error;
    const bool stored =
        secret_service_store_sync(impl_->service.get(), credential_schema(), attributes.get(),
                                  SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, error.out());
    if (!stored) return tl::unexpected(error.as_error("cannot store " + key));
    return {};
}

// Clearing passes over locked items without a word: an item still found
// afterwards is one of them, and the entry was not removed.
tl::expected<void, CredentialError> SecretServiceKeeper::remove(std::string_view name) {
    const std::string key(name);
    const auto attributes = impl_->attributes(&key);
    ErrorSlot error;
    secret_service_clear_sync(impl_->service.get(), credential_schema(), attributes.get(), nullptr, error.out());
    if (error.failed()) return tl::unexpected(error.as_error("cannot remove " + key));
    auto left = holds(impl_->service.get(), attributes.get());
    if (!left) return tl::unexpected(left.error());
    if (*left) return tl::unexpected(locked_error(key));
    return {};
}

tl::expected<bool, CredentialError> SecretServiceKeeper::holds_any() {
    const auto attributes = impl_->attributes(nullptr);
    return holds(impl_->service.get(), attributes.get());
}

}  // namespace larkspin::credential_store
