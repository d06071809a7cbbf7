/*
 * Derives a change's kind name, its JSON and the playlist or share it names from the variant and
 * its one description; the two visitors choose by alternative type and let the other kinds fall
 * through.
 */
#include "app/remote/changes/mutation.hpp"

#include <array>
#include <tuple>

#include "core/wire/codec.hpp"

namespace larkspin::remote::mutation {

namespace {

// Joins the lambdas' call operators into one overload set; a lambda for a named type wins over the
// auto one when both match.
template <class... Fns>
struct Overloaded : Fns... {
    using Fns::operator()...;
};
template <class... Fns>
Overloaded(Fns...) -> Overloaded<Fns...>;

}  // namespace

// The tag values come from the one description of the stored form.
std::string_view kind_name(const Mutation& change) {
    // Built at compile time in the order of the described alternatives and read by the variant's
    // index, so both orders must agree: SetRating is second in each, index 1, and gives
    // set_rating.
    static constexpr auto kTags = [] {
        constexpr auto d = describe(wire::Tag<Mutation>{});
        return base::apply([](const auto&... alt) { return std::array<std::string_view, sizeof...(alt)>{alt.tag...}; },
                          d.alternatives);
    }();
    return kTags[change.index()];
}

std::string to_json(const Mutation& change) { return wire::to_json(change); }

// The object form as written, or the array form (the tag, then the fields by position).
tl::expected<Mutation, std::string> from_json(std::string_view text) { return wire::from_json<Mutation>(text); }

// The view points into `change`, which must outlive it. A new kind that names a playlist or share
// needs its own lambda here, or the auto one takes it silently.
std::optional<std::string_view> named_collection(const Mutation& change) {
    return std::visit(Overloaded{
                          [](const CreatePlaylist& c) -> std::optional<std::string_view> { return c.local_id; },
                          [](const UpdatePlaylist& c) -> std::optional<std::string_view> { return c.playlist_id; },
                          [](const DeletePlaylist& c) -> std::optional<std::string_view> { return c.playlist_id; },
                          [](const CreateShare& c) -> std::optional<std::string_view> { return c.local_id; },
                          [](const UpdateShare& c) -> std::optional<std::string_view> { return c.share_id; },
                          [](const DeleteShare& c) -> std::optional<std::string_view> { return c.share_id; },
                          [](const auto&) -> std::optional<std::string_view> { return std::nullopt; },
                      },
                      change);
}

// The alternative held stays the same, so a row's kind column still fits after its payload is
// rewritten.
Mutation retargeted(Mutation change, std::string_view new_id) {
    std::visit(Overloaded{
                   [&](UpdatePlaylist& c) { c.playlist_id = new_id; },
                   [&](DeletePlaylist& c) { c.playlist_id = new_id; },
                   [&](UpdateShare& c) { c.share_id = new_id; },
                   [&](DeleteShare& c) { c.share_id = new_id; },
                   [](auto&) {},
               },
               change);
    return change;
}

}  // namespace larkspin::remote::mutation
