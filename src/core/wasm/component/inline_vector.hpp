#pragma once
// A short list of plain values that lives inside its owner up to N elements and moves
// to the heap only past that: the flat values of one call across the component
// boundary, made and dropped on every call, which must not allocate. Its inline slots
// are left uninitialised, so making one costs nothing however large N is.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <span>
#include <type_traits>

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
    InlineVector(const InlineVector& other) { append(other.data_, other.size_); }
    InlineVector(InlineVector&& other) noexcept { take(other); }
    InlineVector& operator=(const InlineVector& other)
    {
        if (this != &other) {
            clear();
            append(other.data_, other.size_);
        }
        return *this;
    }
    InlineVector& operator=(InlineVector&& other) noexcept
    {
        if (this != &other) {
            heap_.reset();
            data_ = slots();
            capacity_ = N;
            take(other);
        }
        return *this;
    }

    void push_back(const T& v)
    {
        if (size_ == capacity_) [[unlikely]]
            grow();
        data_[size_++] = v;
    }
    void clear() noexcept { size_ = 0; }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const T* data() const noexcept { return data_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    const T& back() const noexcept { return data_[size_ - 1]; }
    operator std::span<const T>() const noexcept { return {data_, size_}; }

private:
    T* slots() noexcept { return reinterpret_cast<T*>(storage_); }

    void append(const T* values, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i)
            push_back(values[i]);
    }
    // Steals the other's heap block, or copies its inline values; leaves it empty.
    void take(InlineVector& other) noexcept
    {
        if (other.heap_) {
            heap_ = std::move(other.heap_);
            data_ = other.data_;
            capacity_ = other.capacity_;
            size_ = other.size_;
            other.data_ = other.slots();
            other.capacity_ = N;
        } else {
            std::copy_n(other.data_, other.size_, data_);
            size_ = other.size_;
        }
        other.size_ = 0;
    }
    [[gnu::noinline]] void grow()
    {
        auto bigger = std::make_unique_for_overwrite<T[]>(capacity_ * 2);
        std::copy_n(data_, size_, bigger.get());
        heap_ = std::move(bigger);
        data_ = heap_.get();
        capacity_ *= 2;
    }

    alignas(T) unsigned char storage_[N * sizeof(T)];
    std::unique_ptr<T[]> heap_;  // all of them, once there are more than fit inline
    T* data_ = slots();
    std::size_t size_ = 0;
    std::size_t capacity_ = N;
};

}  // namespace larkspin::wasm::component
