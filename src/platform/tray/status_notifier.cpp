/*
 * Serves a tray icon and its menu over sd-bus from one thread. start() fills a heap-held State and
 * launches serve(), which exports two objects through publish() and then loops: dispatch calls,
 * announce a pending change, wait. The vtables route calls to callbacks that receive the State as
 * userdata and read the menu as a fresh copy each time. menu_changed() only sets a flag and
 * signals the thread, and the destructor ends the loop through the same signal.
 */
#include "platform/tray/status_notifier.hpp"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#include "core/base/thread_name.hpp"
#include "core/logging/log.hpp"
#include "platform/desktop_bus/bus.hpp"
#include "platform/desktop_bus/bus_wait.hpp"
#include "platform/tray/tray_menu.hpp"
#include "platform/tray/watcher_registration.hpp"

namespace larkspin::tray {

namespace {

constexpr std::string_view kTrayBusLogTarget = "larkspin::platform::tray";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
// The host learns this path from the item's Menu property, so the export, the property and the
// LayoutUpdated signal must all use the same one.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";

using desktop_bus::SlotPtr;

}  // namespace

// Owned by StatusNotifier; the bus and everything it exports are touched on the
// tray thread alone, after start() hands them over.
struct StatusNotifier::State {
    std::shared_ptr<TrayMenuItems> items;
    TrayHandlers handlers;
    // Set before the thread starts and not written afterwards, so the callbacks read it without a
    // lock.
    TrayIcon icon;
    // Members are destroyed in reverse order: the thread first, then the registration and both
    // slots, and the bus after them. Keep the bus above everything that hangs on it.
    desktop_bus::BusPtr bus;
    SlotPtr item_slot;
    SlotPtr menu_slot;
    std::unique_ptr<WatcherRegistration> registration;  // made by publish(); goes before the bus
    desktop_bus::WakeSignal wake;    // signalled by menu_changed() and by the stop
    // Kept apart from the wake signal because a stop raises that signal too; only this flag says
    // that the menu changed.
    std::atomic<bool> changed{false};
    // Needs no atomic: get_layout() and emit_layout_updated() both run on the tray thread.
    std::uint32_t revision = 1;
    std::jthread thread;
};

namespace {

using State = StatusNotifier::State;

State& state_of(void* userdata) { return *static_cast<State*>(userdata); }

// Menu item ids on the bus: 0 is the root, entry i of the menu is i + 1.
int append_item_properties(sd_bus_message* m, const TrayItem& item) {
    int r = sd_bus_message_open_container(m, 'a', "{sv}");
    // Writes one key with its variant value. After the first failure further calls do nothing, so
    // r keeps the first error and the calls below need no checks of their own. The value is passed
    // as append_basic wants it: the characters themselves for 's', a pointer to an int for 'b' and
    // 'i'.
    auto entry = [&](const char* key, char type, const void* value) {
        if (r < 0) return;
        const char signature[2] = {type, 0};
        r = sd_bus_message_open_container(m, 'e', "sv");
        if (r >= 0) r = sd_bus_message_append(m, "s", key);
        if (r >= 0) r = sd_bus_message_open_container(m, 'v', signature);
        if (r >= 0) r = sd_bus_message_append_basic(m, type, value);
        if (r >= 0) r = sd_bus_message_close_container(m);
        if (r >= 0) r = sd_bus_message_close_container(m);
    };
    // An empty id marks a separator, which carries its type and nothing else.
    if (item.id.empty()) {
        entry("type", 's', "separator");
    } else {
        entry("label", 's', item.label.c_str());
        const int enabled = item.enabled ? 1 : 0;
        entry("enabled", 'b', &enabled);
        if (item.checkable) {
            entry("toggle-type", 's', "checkmark");
            const std::int32_t toggled = item.checked ? 1 : 0;
            entry("toggle-state", 'i', &toggled);
        }
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// One node of the layout, (ia{sv}av); the root carries the entries as children.
int append_node(sd_bus_message* m, std::int32_t id, const TrayItem* item, const std::vector<TrayItem>& children) {
    int r = sd_bus_message_open_container(m, 'r', "ia{sv}av");
    if (r >= 0) r = sd_bus_message_append(m, "i", id);
    if (r >= 0 && item) r = append_item_properties(m, *item);
    if (r >= 0 && !item) r = sd_bus_message_append(m, "a{sv}", 1, "children-display", "s", "submenu");
    if (r >= 0) r = sd_bus_message_open_container(m, 'a', "v");
    for (std::size_t i = 0; r >= 0 && i < children.size(); ++i) {
        // A variant's signature names the complete struct, parentheses included, while opening the
        // struct itself with 'r' takes only its contents.
        r = sd_bus_message_open_container(m, 'v', "(ia{sv}av)");
        if (r >= 0) r = append_node(m, static_cast<std::int32_t>(i + 1), &children[i], {});
        if (r >= 0) r = sd_bus_message_close_container(m);
    }
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// With ten entries, ids 1 to 10 give a pointer, while 0, negative ids and 11 give null. The id is
// checked against 1 before the cast, as a negative number would turn into a huge size. The pointer
// leads into the caller's vector and is good only while that vector lives.
const TrayItem* entry_at(const std::vector<TrayItem>& entries, std::int32_t id) {
    if (id < 1 || static_cast<std::size_t>(id) > entries.size()) return nullptr;
    return &entries[static_cast<std::size_t>(id - 1)];
}

int get_layout(sd_bus_message* call, void* userdata, sd_bus_error* error) {
    std::int32_t parent = 0;
    std::int32_t depth = 0;
    int r = sd_bus_message_read(call, "ii", &parent, &depth);
    if (r < 0) return r;
    // A copy, taken under the menu's own lock, so ids and texts within one reply agree even if
    // another thread changes the menu meanwhile.
    const auto entries = state_of(userdata).items->entries();
    const TrayItem* item = parent == 0 ? nullptr : entry_at(entries, parent);
    if (parent != 0 && !item) return sd_bus_error_set(error, SD_BUS_ERROR_INVALID_ARGS, "no such menu item");
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(call, &reply);
    if (r < 0) return r;
    r = sd_bus_message_append(reply, "u", state_of(userdata).revision);
    // Parent 0 sends the root with all entries; any other id sends that entry alone, without
    // children.
    if (r >= 0) r = append_node(reply, parent, item, item ? std::vector<TrayItem>{} : entries);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    // Drops this function's own reference on the failure paths as well as after sending. A
    // negative return makes sd-bus answer the caller with an error.
    sd_bus_message_unref(reply);
    return r;
}

int get_group_properties(sd_bus_message* call, void* userdata, sd_bus_error*) {
    std::vector<std::int32_t> wanted;
    int r = sd_bus_message_enter_container(call, 'a', "i");
    // The read returns 0 at the end of the array, which ends the loop without an error, and a
    // negative value on a broken message.
    for (std::int32_t id = 0; r >= 0 && (r = sd_bus_message_read(call, "i", &id)) > 0;) wanted.push_back(id);
    if (r < 0) return r;
    const auto entries = state_of(userdata).items->entries();
    // An empty request asks for every entry, so ids 1 to the entry count are filled in.
    if (wanted.empty())
        for (std::size_t i = 0; i < entries.size(); ++i) wanted.push_back(static_cast<std::int32_t>(i + 1));
    sd_bus_message* reply = nullptr;
    r = sd_bus_message_new_method_return(call, &reply);
    if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ia{sv})");
    for (const std::int32_t id : wanted) {
        const TrayItem* item = entry_at(entries, id);
        // Unknown ids are left out, so the reply can hold fewer entries than were asked for. After
        // an error the remaining ids are passed over.
        if (r < 0 || !item) continue;
        r = sd_bus_message_open_container(reply, 'r', "ia{sv}");
        if (r >= 0) r = sd_bus_message_append(reply, "i", id);
        if (r >= 0) r = append_item_properties(reply, *item);
        if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
}

// A click on a menu item; other events (hover, opened, closed) mean nothing here.
void deliver_event(State& state, std::int32_t id, std::string_view event) {
    if (event != "clicked") return;
    const auto entries = state.items->entries();
    const TrayItem* item = entry_at(entries, id);
    // Separators and disabled entries are ignored even if a host reports a click on them. The id
    // handed over points into the local copy, so a handler that passes its work on must copy the
    // text first.
    if (item && !item->id.empty() && item->enabled && state.handlers.on_menu_event) state.handlers.on_menu_event(item->id);
}

int on_event(sd_bus_message* call, void* userdata, sd_bus_error*) {
    std::int32_t id = 0;
    const char* event = nullptr;
    const int r = sd_bus_message_read(call, "is", &id, &event);
    if (r < 0) return r;
    // The reply goes out after the handler returns, so a slow handler keeps the host waiting and
    // holds up the whole bus loop.
    deliver_event(state_of(userdata), id, event ? event : "");
    return sd_bus_reply_method_return(call, "");
}

int on_event_group(sd_bus_message* call, void* userdata, sd_bus_error*) {
    int r = sd_bus_message_enter_container(call, 'a', "(isvu)");
    while (r >= 0 && (r = sd_bus_message_enter_container(call, 'r', "isvu")) > 0) {
        std::int32_t id = 0;
        const char* event = nullptr;
        r = sd_bus_message_read(call, "is", &id, &event);
        // The event's data and timestamp are not used, but sd-bus refuses to leave a container
        // that still has unread members.
        if (r >= 0) r = sd_bus_message_skip(call, "vu");
        if (r >= 0) r = sd_bus_message_exit_container(call);
        // Events are delivered as they are read: if a later one in the group is malformed, the
        // clicks before it have already run.
        if (r >= 0) deliver_event(state_of(userdata), id, event ? event : "");
    }
    if (r < 0) return r;
    return sd_bus_reply_method_return(call, "ai", 0);
}

// False tells the host that it need not fetch the layout again before showing the menu; changes
// are announced through LayoutUpdated instead.
int about_to_show(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, "b", 0); }

int about_to_show_group(sd_bus_message* call, void*, sd_bus_error*) {
    // Each 0 is the element count of an array, so both lists go out empty.
    return sd_bus_reply_method_return(call, "aiai", 0, 0);
}

int on_activate(sd_bus_message* call, void* userdata, sd_bus_error*) {
    if (auto& handler = state_of(userdata).handlers.on_icon_left_click) handler();
    return sd_bus_reply_method_return(call, "");
}

// Answers with an empty success, so a host that sends these calls gets no unknown-method error.
int ignore_call(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, ""); }

// One getter for five properties, told apart by name; whatever is not matched above the last line
// is taken as IconName.
int item_string(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* userdata,
                sd_bus_error*) {
    const std::string_view name(property);
    if (name == "Category") return sd_bus_message_append(reply, "s", "ApplicationStatus");
    if (name == "Id") return sd_bus_message_append(reply, "s", std::string(kTrayId).c_str());
    if (name == "Title") return sd_bus_message_append(reply, "s", std::string(kTooltip).c_str());
    if (name == "Status") return sd_bus_message_append(reply, "s", "Active");
    // IconName: hosts prefer a name to the pixels, so the program's own icon goes
    // with an empty one; without it, the theme's player icon.
    return sd_bus_message_append(reply, "s", state_of(userdata).icon.argb.empty() ? "audio-x-generic" : "");
}

// IconPixmap: the program's icon at its one size, or no picture at all.
int item_pixmap(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                sd_bus_error*) {
    const TrayIcon& icon = state_of(userdata).icon;
    int r = sd_bus_message_open_container(reply, 'a', "(iiay)");
    // Without pixels the array is still opened and closed, because the property must keep its type
    // even when it is empty.
    if (r >= 0 && !icon.argb.empty()) {
        r = sd_bus_message_open_container(reply, 'r', "iiay");
        if (r >= 0) r = sd_bus_message_append(reply, "ii", icon.width, icon.height);
        if (r >= 0) r = sd_bus_message_append_array(reply, 'y', icon.argb.data(), icon.argb.size());
        if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

int item_menu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "o", kMenuPath);
}

int item_is_menu(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
}

// ToolTip (icon name, icon pixmaps, title, text): the hover text as the title.
int item_tooltip(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                 sd_bus_error*) {
    const std::string tip = state_of(userdata).items->tooltip();
    int r = sd_bus_message_open_container(reply, 'r', "sa(iiay)ss");
    if (r >= 0) r = sd_bus_message_append(reply, "sa(iiay)ss", "", 0, tip.c_str(), "");
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

int menu_version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "u", 3u);
}

int menu_string(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                sd_bus_error*) {
    return sd_bus_message_append(reply, "s", std::string_view(property) == "Status" ? "normal" : "ltr");
}

int menu_theme_path(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "as", 0);
}

// The signatures here must match what each callback reads and appends. ToolTip lacks the constant
// flag because its text can change; NewToolTip tells the host when to read it again. sd-bus works
// from this array and not from a copy, so it must outlive the slot.
const sd_bus_vtable kItemVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Category", "s", item_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Id", "s", item_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Title", "s", item_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", item_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconName", "s", item_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconPixmap", "a(iiay)", item_pixmap, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ToolTip", "(sa(iiay)ss)", item_tooltip, 0, 0),
    SD_BUS_PROPERTY("Menu", "o", item_menu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("ItemIsMenu", "b", item_is_menu, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("Activate", "ii", "", on_activate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SecondaryActivate", "ii", "", ignore_call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("ContextMenu", "ii", "", ignore_call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Scroll", "is", "", ignore_call, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("NewToolTip", "", 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kMenuVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Version", "u", menu_version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("TextDirection", "s", menu_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Status", "s", menu_string, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("IconThemePath", "as", menu_theme_path, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", get_layout, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", get_group_properties, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Event", "isvu", "", on_event, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", on_event_group, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShow", "i", "b", about_to_show, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", about_to_show_group, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
    SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
    SD_BUS_VTABLE_END,
};

// Exports the item and its menu and keeps it registered with whichever watcher
// owns the name, now or later.
void publish(State& state) {
    sd_bus* bus = state.bus.get();
    sd_bus_slot* slot = nullptr;
    // The State's address becomes the userdata of every callback, so the State must stay where it
    // is while the slots live. Letting go of a slot takes its object off the bus.
    int r = sd_bus_add_object_vtable(bus, &slot, kItemPath, kItemInterface, kItemVtable, &state);
    state.item_slot.reset(slot);
    if (r >= 0) {
        r = sd_bus_add_object_vtable(bus, &slot, kMenuPath, kMenuInterface, kMenuVtable, &state);
        state.menu_slot.reset(slot);
    }
    // The process id keeps the name distinct between running instances: process 4242 asks for
    // org.kde.StatusNotifierItem-4242-1.
    const std::string name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
    // The objects are exported before the name is requested, so whoever sees the name appear can
    // already call them.
    if (r >= 0) r = sd_bus_request_name(bus, name.c_str(), 0);
    if (r < 0) {
        // sd-bus reports failures as negative errno values, while the category expects the
        // positive number.
        log_no_tray_host(std::string("the tray item could not be exported: ") + std::system_category().message(-r));
        return;
    }
    state.registration = std::make_unique<WatcherRegistration>(bus, name);
}

void emit_layout_updated(State& state) {
    // Raised before the signal, so the number announced is the one get_layout() then returns. The
    // 0 after it names the root, which makes the host read the whole menu again. The tooltip is
    // announced as well, because one flag stands for both kinds of change.
    ++state.revision;
    (void)sd_bus_emit_signal(state.bus.get(), kMenuPath, kMenuInterface, "LayoutUpdated", "ui", state.revision, 0);
    (void)sd_bus_emit_signal(state.bus.get(), kItemPath, kItemInterface, "NewToolTip", "");
}

void serve(State& state, std::stop_token stop) {
    base::set_current_thread_name("larkspin-tray");
    publish(state);
    sd_bus* bus = state.bus.get();
    while (!stop.stop_requested()) {
        if (const int r = desktop_bus::dispatch_ready(bus); r < 0) {
            log::warn(kTrayBusLogTarget, "tray: the session bus connection ended",
                      {{"err", std::system_category().message(-r)}});
            // The thread ends here but stays joinable, so menu_changed() and the destructor still
            // work as before.
            return;
        }
        // The flag is cleared before the signals go out: a change made meanwhile sets it again and
        // gets its own pass. Several changes before one pass share a single announcement.
        if (state.changed.exchange(false)) emit_layout_updated(state);
        desktop_bus::wait_for_bus(bus, state.wake);
    }
}

void wake(const State& state) { state.wake.signal(); }

}  // namespace

TrayIcon tray_icon_from_rgba(const std::vector<unsigned char>& rgba, unsigned width, unsigned height) {
    // Widening to size_t first keeps the product from wrapping: 65536 × 65536 in 32 bits would be
    // 0. The exact match also guarantees that the loop below can step through whole groups of four
    // bytes.
    if (width == 0 || height == 0 || rgba.size() != std::size_t(width) * height * 4) return {};
    TrayIcon icon{static_cast<int>(width), static_cast<int>(height), std::vector<unsigned char>(rgba.size())};
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // The bytes 10, 20, 30, 255 (red, green, blue, alpha) become 255, 10, 20, 30.
        icon.argb[i] = rgba[i + 3];
        icon.argb[i + 1] = rgba[i];
        icon.argb[i + 2] = rgba[i + 1];
        icon.argb[i + 3] = rgba[i + 2];
    }
    return icon;
}

tl::expected<std::unique_ptr<StatusNotifier>, std::string> StatusNotifier::start(std::shared_ptr<TrayMenuItems> items,
                                                                                 TrayHandlers handlers, TrayIcon icon,
                                                                                 const std::string& bus_address) {
    auto state = std::make_unique<State>();
    state->items = std::move(items);
    state->handlers = std::move(handlers);
    state->icon = std::move(icon);
    auto wake = desktop_bus::WakeSignal::make();
    if (!wake) return tl::unexpected("tray: " + wake.error());
    state->wake = std::move(*wake);
    auto bus = desktop_bus::open_bus(desktop_bus::BusKind::Session, bus_address);
    std::unique_ptr<StatusNotifier> notifier(new StatusNotifier(std::move(state)));
    // A missing bus is logged and still gives a usable object: no thread runs, menu_changed() just
    // sets the flag and the destructor has nothing to join.
    if (!bus) {
        log_no_tray_host(bus.error());
        return notifier;
    }
    State& s = *notifier->state_;
    s.bus = std::move(*bus);
    try {
        // Started last, once everything serve() reads is in place. The reference stays good when
        // the notifier is moved to the caller, since the State itself remains at its heap address.
        s.thread = std::jthread([&s](std::stop_token stop) { serve(s, stop); });
    } catch (const std::system_error& e) {
        return tl::unexpected(std::string("tray: ") + e.what());
    }
    return notifier;
}

StatusNotifier::StatusNotifier(std::unique_ptr<State> state) : state_(std::move(state)) {}

StatusNotifier::~StatusNotifier() {
    if (state_->thread.joinable()) {
        // The stop is requested before the wake, so the loop finds it when the wait returns;
        // wait_for_bus() is not given the stop token and needs the signal. Never destroy the
        // notifier from a handler: handlers run on this very thread, which cannot join itself.
        state_->thread.request_stop();
        wake(*state_);
        state_->thread.join();
    }
}

void StatusNotifier::menu_changed() {
    // Stored before the wake, so the thread finds the flag set once it is roused.
    state_->changed.store(true);
    if (state_->thread.joinable()) wake(*state_);
}

}  // namespace larkspin::tray
