/*
 * Holds the tray menu's entries and tooltip under one mutex. Readers get copies; the public
 * setters change the data under the lock, release it and then call the change listener. The
 * private helpers split that work: apply_labels() and apply_lyrics_checks() take the lock, while
 * find() and set_label() rely on it being held.
 */
#include "platform/tray/tray_menu.hpp"

#include <algorithm>
#include <utility>

namespace larkspin::tray {

// The position sets the id on the bus, from 1 for play_pause to 10 for quit. The empty entries are
// separators. The text ids must match those used in apply_labels() and apply_lyrics_checks().
TrayMenuItems::TrayMenuItems()
    : entries_{
          {"play_pause", "Play / Pause"},
          {"previous", "Previous"},
          {"next", "Next"},
          {},
          {"desktop_lyrics", "Desktop lyrics", true, false, true},
          {"desktop_lyrics_lock", "Lock desktop lyrics", true, false, false},
          {},
          {"show", "Open Larkspin"},
          {},
          {"quit", "Quit"},
      } {}

std::vector<TrayItem> TrayMenuItems::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::optional<TrayItem> TrayMenuItems::item(std::string_view id) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (!e.id.empty() && e.id == id) return e;
    return std::nullopt;
}

void TrayMenuItems::set_tooltip(std::string text) {
    {
        std::lock_guard lock(mutex_);
        tooltip_ = std::move(text);
    }
    notify_change();
}

void TrayMenuItems::set_on_change(std::function<void()> listener) {
    std::lock_guard lock(mutex_);
    on_change_ = std::move(listener);
}

void TrayMenuItems::notify_change() const {
    std::function<void()> listener;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called outside it, so the listener may call entries() or
        // tooltip() itself. A listener that has just been replaced may therefore still run once.
        listener = on_change_;
    }
    if (listener) listener();
}

std::string TrayMenuItems::tooltip() const {
    std::lock_guard lock(mutex_);
    return tooltip_;
}

// Call with the mutex held and use the pointer only until it is released. An empty id finds
// nothing, so separators cannot be changed by name.
TrayItem* TrayMenuItems::find(std::string_view id) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const TrayItem& e) { return !e.id.empty() && e.id == id; });
    return it == entries_.end() ? nullptr : &*it;
}

tl::expected<void, std::string> TrayMenuItems::set_label(std::string_view id, const std::string& label) {
    auto* item = find(id);
    if (!item) return tl::unexpected("tray item " + std::string(id) + " is missing");
    item->label = label;
    return {};
}

tl::expected<void, std::string> TrayMenuItems::apply_labels(const TrayLabels& labels) {
    std::lock_guard lock(mutex_);
    const std::pair<std::string_view, const std::string*> order[] = {
        {"play_pause", &labels.play_pause},
        {"previous", &labels.previous},
        {"next", &labels.next},
        {"desktop_lyrics", &labels.desktop_lyrics},
        {"desktop_lyrics_lock", &labels.desktop_lyrics_lock},
        {"show", &labels.show},
        {"quit", &labels.quit},
    };
    // Stops at the first missing id; labels set before it keep their new text.
    for (const auto& [id, text] : order)
        if (auto set = set_label(id, *text); !set) return set;
    return {};
}

tl::expected<void, std::string> TrayMenuItems::apply_lyrics_checks(bool visible, bool locked) {
    std::lock_guard lock(mutex_);
    auto* lyrics = find("desktop_lyrics");
    auto* lock_item = find("desktop_lyrics_lock");
    // Both entries are looked up before either is written, so an error leaves the menu unchanged.
    if (!lyrics || !lock_item) return tl::unexpected(std::string("desktop lyrics tray items are missing"));
    lyrics->checked = visible;
    // The lock entry can be clicked only while the lyrics are visible, but its check mark stays
    // true to the state: hidden and locked gives a disabled, checked entry.
    lock_item->enabled = visible;
    lock_item->checked = locked;
    return {};
}

tl::expected<void, std::string> TrayMenuItems::set_labels(const TrayLabels& labels) {
    auto applied = apply_labels(labels);
    // Runs on failure too, since some labels may already have changed, and only after
    // apply_labels() has released the mutex that notify_change() takes.
    notify_change();
    return applied;
}

tl::expected<void, std::string> TrayMenuItems::sync_desktop_lyrics(bool visible, bool locked) {
    auto applied = apply_lyrics_checks(visible, locked);
    notify_change();
    return applied;
}

}  // namespace larkspin::tray
