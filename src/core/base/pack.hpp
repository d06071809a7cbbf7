#pragma once
// A fixed list of values of given types, for the compile-time lists that describe
// records and bind command parameters. std::tuple would do the same, but each of
// its instantiations checks a dozen constructor constraints over every element,
// and with lists of thirty fields instantiated in hundreds of translation units
// those checks were a large share of the build. A Pack only stores, indexes and
// expands: it has one constructor and no conversions.
#include <cstddef>
#include <type_traits>
#include <utility>

namespace larkspin::base {

template <std::size_t I, class T>
struct PackSlot {
    T value;
};

template <class Indices, class... T>
struct PackOf;

template <std::size_t... I, class... T>
struct PackOf<std::index_sequence<I...>, T...> : PackSlot<I, T>... {
    constexpr PackOf() = default;
    constexpr explicit PackOf(const T&... values)
        requires(sizeof...(T) > 0)
        : PackSlot<I, T>{values}... {}
};

// A class of its own rather than an alias, so that function signatures naming it
// never spell out the generated index list (GCC cannot mangle that).
template <class... T>
struct Pack : PackOf<std::index_sequence_for<T...>, T...> {
    using PackOf<std::index_sequence_for<T...>, T...>::PackOf;
};

template <class P>
struct PackSize;
template <class... T>
struct PackSize<Pack<T...>> : std::integral_constant<std::size_t, sizeof...(T)> {};
template <class P>
inline constexpr std::size_t pack_size_v = PackSize<std::remove_cvref_t<P>>::value;

// The I-th value; the slot's type is found by the base it names, with no recursion.
template <std::size_t I, class T>
constexpr const T& get(const PackSlot<I, T>& slot) {
    return slot.value;
}
template <std::size_t I, class T>
constexpr T& get(PackSlot<I, T>& slot) {
    return slot.value;
}

// `fn` called with every value, in order.
template <class Fn, std::size_t... I, class... T>
constexpr decltype(auto) apply(Fn&& fn, const PackOf<std::index_sequence<I...>, T...>& pack) {
    return std::forward<Fn>(fn)(static_cast<const PackSlot<I, T>&>(pack).value...);
}
template <class Fn, std::size_t... I, class... T>
constexpr decltype(auto) apply(Fn&& fn, PackOf<std::index_sequence<I...>, T...>& pack) {
    return std::forward<Fn>(fn)(static_cast<PackSlot<I, T>&>(pack).value...);
}

namespace detail {

template <std::size_t... I, class... A, std::size_t... J, class... B>
constexpr Pack<A..., B...> join_two(const PackOf<std::index_sequence<I...>, A...>& a,
                                    const PackOf<std::index_sequence<J...>, B...>& b) {
    return Pack<A..., B...>(static_cast<const PackSlot<I, A>&>(a).value...,
                            static_cast<const PackSlot<J, B>&>(b).value...);
}

}  // namespace detail

// The values of every pack, one after the other.
template <class First, class... Rest>
constexpr auto join_packs(const First& first, const Rest&... rest) {
    if constexpr (sizeof...(Rest) == 0) {
        return first;
    } else {
        return detail::join_two(first, join_packs(rest...));
    }
}

}  // namespace larkspin::base
