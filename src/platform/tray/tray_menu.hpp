#pragma once
// The tray icon's menu as state: its items, their labels, check marks and enabled
// flags. Without a notification-area host the menu is kept here, and what the
// interface and the desktop lyrics set is visible in it and in the log.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/wire/describe.hpp"

namespace larkspin::tray {

inline constexpr std::string_view kTrayId = "larkspin";
inline constexpr std::string_view kTooltip = "Larkspin";

struct TrayItem {
    std::string id;  // empty for a separator
    std::string label;
    bool checkable = false;
    bool checked = false;
    bool enabled = true;
    friend bool operator==(const TrayItem&, const TrayItem&) = default;
};

// The interface's translated texts (argument "labels" of "set_tray_labels").
struct TrayLabels {
    std::string play_pause;
    std::string previous;
    std::string next;
    std::string desktop_lyrics;
    std::string desktop_lyrics_lock;
    std::string show;
    std::string quit;
    std::string play;
    std::string pause;
};

constexpr auto describe(wire::Tag<TrayLabels>) {
    return wire::record<TrayLabels>(
        "TrayLabels", wire::field("playPause", &TrayLabels::play_pause), wire::field("previous", &TrayLabels::previous),
        wire::field("next", &TrayLabels::next), wire::field("desktopLyrics", &TrayLabels::desktop_lyrics),
        wire::field("desktopLyricsLock", &TrayLabels::desktop_lyrics_lock), wire::field("show", &TrayLabels::show),
        wire::field("quit", &TrayLabels::quit), wire::field("play", &TrayLabels::play),
        wire::field("pause", &TrayLabels::pause));
}

// The built menu, registered as managed state once it exists. Thread-safe.
class TrayMenuItems {
public:
    // The ten entries, top to bottom, with their built-in texts.
    TrayMenuItems();

    std::vector<TrayItem> entries() const;
    std::optional<TrayItem> item(std::string_view id) const;

    // Relabels the seven items in their fixed order; stops at the first failure.
    tl::expected<void, std::string> set_labels(const TrayLabels& labels);

    // The desktop lyrics entries follow the lyrics window: checked when it is
    // shown, the lock usable only while it is shown and checked when locked.
    tl::expected<void, std::string> sync_desktop_lyrics(bool visible, bool locked);

    // The icon's hover text: the program's name until a track is announced.
    void set_tooltip(std::string text);
    std::string tooltip() const;

    // Called after the labels, check marks or hover text changed (outside the
    // lock, on the changing thread): how the desktop's tray host learns of it.
    void set_on_change(std::function<void()> listener);

private:
    tl::expected<void, std::string> set_label(std::string_view id, const std::string& label);  // mutex_ held
    TrayItem* find(std::string_view id);                                                      // mutex_ held

    tl::expected<void, std::string> apply_labels(const TrayLabels& labels);        // takes mutex_
    tl::expected<void, std::string> apply_lyrics_checks(bool visible, bool locked);  // takes mutex_
    void notify_change() const;

    mutable std::mutex mutex_;
    std::function<void()> on_change_;  // under mutex_
    std::vector<TrayItem> entries_;
    std::string tooltip_{kTooltip};
};

}  // namespace larkspin::tray
