#include "app/mpd/connection/pending_command_list.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace larkspin::mpd::connection {

namespace {

// What a short list touches is kept between lists: giving it back and taking it
// again would cost two system calls for each small list.
constexpr std::size_t kKeptBytes = 64 * 1024;

std::size_t page_size() noexcept {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t round_up_to_page(std::size_t bytes) noexcept {
    const std::size_t page = page_size();
    return (bytes + page - 1) / page * page;
}

}  // namespace

PendingCommandList::~PendingCommandList() {
    if (data_ != nullptr) ::munmap(data_, mapped_);
}

bool PendingCommandList::map() noexcept {
    const std::size_t length = round_up_to_page(max_bytes_);
    // Address space only: a page takes memory once it is written.
    void* pages = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pages == MAP_FAILED) return false;
    // Small pages only: with transparent huge pages on, the first line of a short
    // list would otherwise make 2 MiB resident for the connection's lifetime.
    ::madvise(pages, length, MADV_NOHUGEPAGE);
    data_ = static_cast<char*>(pages);
    mapped_ = length;
    return true;
}

PendingCommandList::Added PendingCommandList::append(std::string_view line, std::size_t raw_bytes) noexcept {
    const std::size_t kept = size_ + line.size() + 1;
    if (received_ + raw_bytes > max_bytes_ || kept > max_bytes_) return Added::TooLong;
    if (data_ == nullptr && !map()) return Added::NoMemory;
    std::memcpy(data_ + size_, line.data(), line.size());
    data_[kept - 1] = '\n';
    size_ = kept;
    received_ += raw_bytes;
    touched_ = std::max(touched_, std::min(round_up_to_page(size_), mapped_));
    return Added::Yes;
}

void PendingCommandList::clear() noexcept {
    size_ = 0;
    received_ = 0;
    const std::size_t kept = std::min(round_up_to_page(kKeptBytes), mapped_);
    if (touched_ <= kept) return;
    // The pages read as zeros again and hold no memory until written.
    ::madvise(data_ + kept, touched_ - kept, MADV_DONTNEED);
    touched_ = kept;
}

}  // namespace larkspin::mpd::connection
