#pragma once
// A short list of plain values that lives inside its owner up to N elements and moves
// to the heap only past that: the flat values of one call across the component
// boundary, made and dropped on every call, which must not allocate. Its inline slots
// are left uninitialised, so making one costs nothing however large N is.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace larkspin::wasm::component {

template <class T, std::size_t N>
class InlineVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    InlineVector() noexcept {}
    InlineVector(std::initializer_list<T> values)
    {
        for (const T& v : values)
            push_back(v);
    }
    InlineVector(const InlineVector& other) : heap_(other.heap_), size_(other.size_)
    {
        if (heap_.empty())
            std::memcpy(storage_, other.storage_, size_ * sizeof(T));
    }
    InlineVector(InlineVector&& other) noexcept : heap_(std::move(other.heap_)), size_(other.size_)
    {
        if (heap_.empty())
            std::memcpy(storage_, other.storage_, size_ * sizeof(T));
        other.clear();
    }
    InlineVector& operator=(InlineVector other) noexcept
    {
        heap_ = std::move(other.heap_);
        size_ = other.size_;
        if (heap_.empty())
            std::memcpy(storage_, other.storage_, size_ * sizeof(T));
        return *this;
    }

    void push_back(const T& v)
    {
        if (heap_.empty() && size_ < N) [[likely]] {
            ::new (storage_ + size_ * sizeof(T)) T(v);
            ++size_;
            return;
        }
        spill(v);
    }
    void clear() noexcept
    {
        heap_.clear();
        size_ = 0;
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const T* data() const noexcept { return heap_.empty() ? inline_data() : heap_.data(); }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size_; }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }
    const T& back() const noexcept { return data()[size_ - 1]; }
    operator std::span<const T>() const noexcept { return {data(), size_}; }

private:
    [[gnu::noinline]] void spill(const T& v)
    {
        if (heap_.empty())
            heap_.assign(inline_data(), inline_data() + size_);
        heap_.push_back(v);
        ++size_;
    }
    const T* inline_data() const noexcept { return std::launder(reinterpret_cast<const T*>(storage_)); }

    alignas(T) unsigned char storage_[N * sizeof(T)];
    std::vector<T> heap_;  // all of them, once there are more than fit inline
    std::size_t size_ = 0;
};

}  // namespace larkspin::wasm::component
