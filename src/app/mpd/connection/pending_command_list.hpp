#pragma once
// The lines of a command list while it is being collected, kept as received:
// one run of text, each line followed by a line feed, parsed only when the list
// ends. A parsed command per line would take many times the bytes the client
// sent (a list of pings under the byte cap held some 70 MB), while this holds at
// most the cap itself.
//
// The text lives in pages mapped for the connection, not on the heap: the
// allocator keeps what a thread freed in that thread's arena, so lists of a few
// megabytes on many connection threads stayed resident after their connections
// had closed. Mapped pages go back to the system when a long list is done.
#include <cstddef>
#include <string_view>

namespace larkspin::mpd::connection {

// The raw bytes of the lines of one list are capped, so that a client cannot make
// the server hold an endless list; a client past it is disconnected.
inline constexpr std::size_t kMaxCommandListBytes = 4 * 1024 * 1024;
inline constexpr std::string_view kCommandListTooLongMessage = "command list too long";
inline constexpr std::string_view kCommandListNoMemoryMessage = "no memory for a command list";

// Owned by one connection and reused for each of its lists; not shared.
class PendingCommandList {
public:
    // `max_bytes`: the most one list may take, counted both as the client sent it
    // and as it is kept (a line of invalid UTF-8 grows when it is decoded).
    // Nothing is mapped before the first line.
    explicit PendingCommandList(std::size_t max_bytes) noexcept : max_bytes_(max_bytes) {}
    ~PendingCommandList();
    PendingCommandList(const PendingCommandList&) = delete;
    PendingCommandList& operator=(const PendingCommandList&) = delete;

    enum class Added : unsigned char {
        Yes,
        TooLong,   // the list would pass its cap; nothing was added
        NoMemory,  // the system gave no pages for it; nothing was added
    };

    // Adds one line (without its line end; it holds no line feed). `raw_bytes`:
    // what the client sent for it, line end included.
    Added append(std::string_view line, std::size_t raw_bytes) noexcept;

    // Calls `each(line)` for the lines in the order received, until it returns
    // false.
    template <class Each>
    void for_each_line(Each&& each) const {
        std::string_view rest(data_, size_);
        while (!rest.empty()) {
            const std::size_t feed = rest.find('\n');
            if (!each(rest.substr(0, feed))) return;
            rest.remove_prefix(feed + 1);
        }
    }

    // Empties the list for the next one; the pages a long list took go back to
    // the system, the first few stay for the next short list.
    void clear() noexcept;

    // The bytes of memory the list's pages hold now: never more than the cap
    // rounded up to whole pages.
    std::size_t held_bytes() const noexcept { return touched_; }

private:
    bool map() noexcept;

    const std::size_t max_bytes_;
    char* data_ = nullptr;      // max_bytes_ of address space once mapped; pages are made as they are written
    std::size_t mapped_ = 0;    // the mapping's length
    std::size_t size_ = 0;      // bytes of lines kept
    std::size_t received_ = 0;  // bytes the client sent for them
    std::size_t touched_ = 0;   // bytes of the pages written since they were last given back
};

}  // namespace larkspin::mpd::connection
