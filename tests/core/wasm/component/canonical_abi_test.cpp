/*
 * Moves component values between the host's Value form and a guest's memory or flat core values,
 * and checks both directions against each other and against hand-made bytes. GuestHeap plays the
 * guest's memory, and the AbiContext made from it carries the memory view, the string encoding,
 * the handle table and the lent borrows. Lowering and storing write into the guest, while lifting
 * and loading read back and must refuse bad data with an exact text. Where a test allocates
 * through realloc, it takes over the returned memory view before it uses the new block.
 */
#include "core/wasm/component/canonical_abi.hpp"

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "core/plugins/world_types.hpp"
#include "core/wasm/component/type_builders.hpp"
#include "guest_heap.hpp"
#include "source_world_types.hpp"

namespace larkspin::wasm::component {
namespace {

namespace t = types;
using larkspin::test::GuestHeap;
using larkspin::test::source_track;

// Record fields are matched by position, so this order must follow source_track: id, title,
// artist, album, duration-ms, artwork-url, icy-url. A missing album becomes none, and a change to
// the record's fields has to be repeated here.
Value track_value(std::string title, std::optional<std::string> album)
{
    return Value::record({Value::string("t1"), Value::string(std::move(title)), Value::string("Sigur Rós"),
                          album ? Value::some(Value::string(*album)) : Value::none(), Value::unsigned_integer(215000),
                          Value::none(), Value::some(Value::string("http://radio.example.org/icy"))});
}

// One value with the type it is lowered and lifted as. The label goes into the failure trace.
struct RoundTrip {
    const char* what;
    ValTypeRef type;
    Value value;
};

std::vector<RoundTrip> round_trips()
{
    const ValTypeRef level = t::enumeration({"trace", "debug", "info", "warn", "error"});
    // Nine labels, so the flags need a second byte. The value 0b100000101 used below sets bits 0,
    // 2 and 8 (read, exec and f), and bit 8 is the one that lands in that byte.
    const ValTypeRef perms = t::flags({"read", "write", "exec", "a", "b", "c", "d", "e", "f"});
    // The payloads need different core types in the same flat slot, so they have to share a joined
    // type. The first payload slot carries an i32, f32, i64, f64 or string pointer and is widened
    // to i64. The string's length adds another i32 slot, which the other cases must still fill.
    const ValTypeRef mixed = t::variant({{"none", nullptr}, {"int", t::s32()}, {"float", t::f32()},
                                         {"wide", t::u64()}, {"double", t::f64()}, {"text", t::string()}});
    // More flat values than a call's inline slots hold.
    std::vector<ValTypeRef> wide_fields;
    std::vector<Value> wide_values;
    // Alternating f32 and u64 forces four bytes of padding before each u64 in memory. The u64
    // values have their top bit set, so treating them as signed on the way would show.
    for (int i = 0; i < 20; ++i) {
        wide_fields.push_back(i % 2 ? t::u64() : t::f32());
        wide_values.push_back(i % 2 ? Value::unsigned_integer(0xfedcba9876543210ull + i) : Value::f32(0.5f * i));
    }
    const ValTypeRef wide = t::tuple(wide_fields);
    // The numeric cases sit mostly at the ends of their ranges, such as -128 for s8 and 65535 for
    // u16, where a wrong width or sign extension changes the value. The strings cover plain ASCII,
    // text that fits Latin-1, and text that needs surrogate pairs in UTF-16. "some none" makes
    // sure that the two levels of a nested option stay apart.
    return {
        {"tuple wider than the inline slots", wide, Value::tuple(wide_values)},
        {"some of a wide tuple", t::option(wide), Value::some(Value::tuple(wide_values))},
        {"ascii string", t::string(), Value::string("hello")},
        {"empty string", t::string(), Value::string("")},
        {"non-ascii string", t::string(), Value::string("Björk — 日本語 🎵")},
        {"latin-1 only string", t::string(), Value::string("café crème")},
        {"empty list", t::list(t::string()), Value::list({})},
        {"list of strings", t::list(t::string()), Value::list({Value::string("a"), Value::string("ü")})},
        {"bytes", t::list(t::u8()), Value::bytes(std::string("\x00\xff\x10", 3))},
        {"none", t::option(t::string()), Value::none()},
        {"some", t::option(t::string()), Value::some(Value::string("x"))},
        {"some none", t::option(t::option(t::u32())), Value::some(Value::none())},
        {"ok list", t::result(t::list(source_track()), t::string()),
         Value::ok(Value::list({track_value("Hoppípolla", "Takk…"), track_value("", std::nullopt)}))},
        {"error result", t::result(t::list(source_track()), t::string()),
         Value::err(Value::string("auth-required: sign in again"))},
        {"result without payloads", t::result(nullptr, nullptr), Value::err()},
        {"seven-field record", source_track(), track_value("Glósóli", "Takk…")},
        {"enum", level, Value::enum_case(4)},
        {"flags", perms, Value::flags(0b100000101)},
        {"no flags", perms, Value::flags(0)},
        {"bool", t::boolean(), Value::boolean(true)},
        {"s8", t::s8(), Value::integer(-128)},
        {"s16", t::s16(), Value::integer(-2)},
        {"s32", t::s32(), Value::integer(std::numeric_limits<std::int32_t>::min())},
        {"s64", t::s64(), Value::integer(std::numeric_limits<std::int64_t>::min())},
        {"u64", t::u64(), Value::unsigned_integer(std::numeric_limits<std::uint64_t>::max())},
        {"u16", t::u16(), Value::unsigned_integer(65535)},
        {"f32", t::f32(), Value::f32(-1.5f)},
        {"f64", t::f64(), Value::f64(3.141592653589793)},
        {"char", t::character(), Value::character(U'🎵')},
        {"tuple", t::tuple({t::u8(), t::string(), t::u64()}),
         Value::tuple({Value::unsigned_integer(7), Value::string("x"), Value::unsigned_integer(1) })},
        {"variant int case", mixed, Value::case_of(1, Value::integer(-7))},
        {"variant float case", mixed, Value::case_of(2, Value::f32(0.25f))},
        {"variant wide case", mixed, Value::case_of(3, Value::unsigned_integer(0x123456789abcdefull))},
        {"variant double case", mixed, Value::case_of(4, Value::f64(-0.0))},
        {"variant text case", mixed, Value::case_of(5, Value::string("ß"))},
        {"variant empty case", mixed, Value::case_of(0)},
    };
}

// The third encoding picks Latin-1 or UTF-16 for each string and marks the choice in the length,
// so both kinds of text in round_trips() matter to it.
const StringEncoding kEncodings[] = {StringEncoding::Utf8, StringEncoding::Utf16, StringEncoding::Latin1Utf16};

TEST(CanonicalAbi, ValuesSurviveMemoryAndFlatRoundTripsInEveryStringEncoding)
{
    for (StringEncoding encoding : kEncodings) {
        for (const RoundTrip& rt : round_trips()) {
            SCOPED_TRACE(std::string(rt.what) + " encoding " + std::to_string(static_cast<int>(encoding)));
            // A fresh heap for each case keeps one value's allocations from affecting the next.
            GuestHeap heap;
            AbiContext cx = heap.context(encoding);
            CoreValues flat;
            ASSERT_TRUE(lower_flat(cx, rt.value, *rt.type, flat));
            // The lowered values must agree in number and type with flatten(), because that is the
            // signature a core function is called with.
            ASSERT_EQ(flat.size(), flatten(*rt.type).size());
            for (std::size_t i = 0; i < flat.size(); ++i)
                EXPECT_EQ(flat[i].type, flatten(*rt.type)[i]);
            std::size_t pos = 0;
            auto lifted = lift_flat(cx, *rt.type, flat, pos);
            ASSERT_TRUE(lifted) << lifted.error().text;
            // A lift that left slots unread would shift the arguments that follow it, so the
            // position must end exactly behind the last slot.
            EXPECT_EQ(pos, flat.size());
            EXPECT_TRUE(*lifted == rt.value);

            // An old pointer and old size of zero ask for a new block, as in the guest's realloc
            // convention. The block has the alignment and size that the type calls for.
            auto at = cx.memory.realloc(0, 0, alignment(*rt.type), size(*rt.type));
            ASSERT_TRUE(at);
            // realloc returns the memory view together with the pointer. store and load work
            // through the context's view, so it is replaced before either runs.
            cx.memory.bytes = at->memory;
            ASSERT_TRUE(store(cx, rt.value, *rt.type, at->ptr));
            auto loaded = load(cx, *rt.type, at->ptr);
            ASSERT_TRUE(loaded) << loaded.error().text;
            EXPECT_TRUE(*loaded == rt.value);
        }
    }
}

TEST(CanonicalAbi, LayoutMatchesWhatTheHandWrittenPlugInsWrite)
{
    // The C test plug-ins lay a source-track out at 0, 8, 16, 24, 36, 40 and 52.
    EXPECT_EQ(size(*source_track()), 64u);
    EXPECT_EQ(alignment(*source_track()), 4u);
    // A one-byte discriminant is padded to 4, and either payload is a pointer and a length: 4 + 8
    // = 12.
    EXPECT_EQ(size(*t::result(t::list(source_track()), t::string())), 12u);
    // The u64 payload must start at a multiple of 8, so the one-byte discriminant takes up 8 bytes
    // and the whole 16.
    EXPECT_EQ(size(*t::option(t::u64())), 16u);
    EXPECT_EQ(alignment(*t::option(t::u64())), 8u);
    EXPECT_EQ(size(*t::flags({"a", "b", "c", "d", "e", "f", "g", "h", "i"})), 2u);
    // Where cases disagree on a slot's type, two 32-bit types join to i32, and a mix of 32 and 64
    // bits joins to i64. The leading i32 is the discriminant.
    EXPECT_EQ(flatten(*t::variant({{"a", t::f32()}, {"b", t::u32()}})),
              (std::vector<CoreType>{CoreType::I32, CoreType::I32}));
    EXPECT_EQ(flatten(*t::variant({{"a", t::f32()}, {"b", t::f64()}})),
              (std::vector<CoreType>{CoreType::I32, CoreType::I64}));

    GuestHeap heap(256);
    auto& m = heap.bytes();
    // memcpy writes the four bytes without needing an aligned or typed pointer into the byte
    // buffer.
    auto put = [&](std::uint32_t at, std::uint32_t v) { std::memcpy(&m[at], &v, 4); };
    const char text[] = "t1TitleArtist";
    // The three strings lie end to end: "t1" at 128 for 2 bytes, "Title" at 130 for 5 and "Artist"
    // at 135 for 6. The pointers and lengths below must change with this text.
    std::memcpy(&m[128], text, sizeof text);
    put(0, 128), put(4, 2);          // id
    put(8, 130), put(12, 5);         // title
    put(16, 135), put(20, 6);        // artist
    m[24] = 0;                       // album: none
    put(36, 215000);                 // duration-ms
    m[40] = 0;                       // artwork-url: none
    // The discriminant is at 52 and its payload at 56, after padding to 4. The payload points at
    // the title's bytes again, so the last check expects "Title".
    m[52] = 1, put(56, 130), put(60, 5);  // icy-url: some
    AbiContext cx = heap.context();
    auto track = load(cx, *source_track(), 0);
    ASSERT_TRUE(track) << track.error().text;
    EXPECT_EQ(track->items[0].text, "t1");
    EXPECT_EQ(track->items[2].text, "Artist");
    EXPECT_EQ(track->items[4].bits, 215000u);
    EXPECT_TRUE(track->items[6] == Value::some(Value::string("Title")));
}

TEST(CanonicalAbi, WhatTheComponentHandsBackIsCheckedAndRefusedAsATrap)
{
    const ValTypeRef level = t::enumeration({"trace", "debug", "info", "warn", "error"});
    struct Case {
        const char* what;
        ValTypeRef type;
        std::vector<std::uint8_t> memory;  // the value is read at offset 8
        std::string text;
    };
    // Fills the memory up to 64 bytes with zeros. The expected texts quote that size, so a change
    // here changes them too.
    auto with = [](std::vector<std::uint8_t> head) {
        head.resize(64, 0);
        return head;
    };
    // The string at pointer 60 with length 8 would end at 68, past the 64 bytes. The long list has
    // 0x1fffffff entries of 8 bytes, 4294967288 in all. Adding its pointer 16 in 32 bits would
    // wrap to 8 and look in bounds, so the check must not wrap. In the UTF-8 case the pointer is
    // 0, where 0xC3 starts a two-byte sequence that 0x28 cannot continue.
    const Case cases[] = {
        {"enum case 5", level, with({0, 0, 0, 0, 0, 0, 0, 0, 5}), "invalid discriminant 5 for a type of 5 cases"},
        {"option discriminant 2", t::option(t::u8()), with({0, 0, 0, 0, 0, 0, 0, 0, 2}),
         "invalid discriminant 2 for a type of 2 cases"},
        {"invalid utf-8", t::string(), with({0xC3, 0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}),
         "invalid utf-8 string"},
        {"string out of bounds", t::string(), with({0, 0, 0, 0, 0, 0, 0, 0, 60, 0, 0, 0, 8, 0, 0, 0}),
         "pointer 60 with length 8 out of bounds of memory of 64 bytes"},
        {"list length overflow", t::list(t::u64()), with({0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0xff, 0xff, 0xff, 0x1f}),
         "pointer 16 with length 4294967288 out of bounds of memory of 64 bytes"},
        {"unaligned list", t::list(t::u32()), with({0, 0, 0, 0, 0, 0, 0, 0, 17, 0, 0, 0, 1, 0, 0, 0}),
         "unaligned pointer 17 (alignment 4)"},
        {"surrogate char", t::character(), with({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xD8, 0, 0}), "invalid char 55296"},
        {"char past unicode", t::character(), with({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x11, 0}),
         "invalid char 1114112"},
        {"own without a table", t::own(std::make_shared<ResourceType>()), with({0, 0, 0, 0, 0, 0, 0, 0, 1}),
         "resource handles are not available here"},
    };
    for (const Case& c : cases) {
        GuestHeap heap;
        // The bytes are replaced before the context is made, so that the context is built over the
        // 64-byte memory.
        heap.bytes() = c.memory;
        AbiContext cx = heap.context();
        auto v = load(cx, *c.type, 8);
        ASSERT_FALSE(v) << c.what;
        EXPECT_EQ(v.error().text, c.text) << c.what;
    }
}

TEST(CanonicalAbi, InvalidUtf16FromTheComponentIsRefused)
{
    GuestHeap heap;
    auto& m = heap.bytes();
    m[16] = 0x00, m[17] = 0xD8, m[18] = 'a', m[19] = 0;  // a high surrogate, then 'a'
    AbiContext cx = heap.context(StringEncoding::Utf16);
    // In UTF-16 the length counts code units, not bytes, so 2 covers the four bytes written at 16.
    const CoreValue flat[] = {CoreValue::i32(16), CoreValue::i32(2)};
    std::size_t pos = 0;
    auto v = lift_flat(cx, *t::string(), flat, pos);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text, "invalid utf-16: unpaired surrogate");
}

TEST(CanonicalAbi, ExportCallsSpillManyArgumentsAndReadWideResultsThroughMemory)
{
    std::vector<Field> params;
    std::vector<Value> args;
    // The calling convention passes at most 16 flat parameters. The 17th makes all of them move to
    // memory.
    for (int i = 0; i < 17; ++i) {
        params.push_back({"p" + std::to_string(i), t::u32()});
        args.push_back(Value::unsigned_integer(1000 + i));
    }
    const FuncType wide = t::func(params, t::result(t::string(), t::string()));
    GuestHeap heap;
    AbiContext cx = heap.context();
    auto core = lower_call_arguments(cx, wide, args);
    ASSERT_TRUE(core) << core.error().text;
    ASSERT_EQ(core->size(), 1u);  // one pointer to the 17 values
    // The second value stands in the place of the return-area pointer, which an import with a
    // result this wide also receives. Only the arguments are read here, so zero will do.
    auto back = lift_import_arguments(cx, wide, std::vector<CoreValue>{(*core)[0], CoreValue::i32(0)});
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_TRUE(*back == args);

    // The result goes through a return area: the import side writes it, the export side reads it.
    auto area = cx.memory.realloc(0, 0, 4, 12);
    cx.memory.bytes = area->memory;
    const Value answer = Value::err(Value::string("unknown track"));
    auto written = lower_import_result(cx, wide, answer, std::vector<CoreValue>{CoreValue::i32(area->ptr)});
    ASSERT_TRUE(written);
    // The answer was written to the area, so nothing is left to return as a core value.
    EXPECT_TRUE(written->empty());
    // The lifted value arrives through this out parameter, while the return value only tells
    // success or failure. Both are checked.
    std::optional<Value> read;
    auto lifted = lift_call_result(cx, wide, std::vector<CoreValue>{CoreValue::i32(area->ptr)}, read);
    ASSERT_TRUE(lifted) << lifted.error().text;
    ASSERT_TRUE(read);
    EXPECT_TRUE(*read == answer);
}

TEST(CanonicalAbi, TheWorldsFunctionsCarryTheirValuesBothWays)
{
    const auto* source = plugins::find_world_types("larkspin:source/v1");
    ASSERT_NE(source, nullptr);
    // Functions are picked by position, so this index relies on resolve being second in the
    // world's list.
    const FuncType& resolve = source->functions[1].type;
    GuestHeap heap;
    AbiContext cx = heap.context();
    auto args = lower_call_arguments(cx, resolve, std::vector<Value>{Value::string("Sigur Rós")});
    ASSERT_TRUE(args);
    // The one string argument flattens to a pointer and a length.
    EXPECT_EQ(args->size(), 2u);
    const Value answer = Value::ok(Value::list({track_value("Sæglópur", "Takk…")}));
    auto area = cx.memory.realloc(0, 0, 4, 12);
    cx.memory.bytes = area->memory;
    // The area pointer comes after the call's own arguments here and stands alone in the spill
    // test. Both calls must find it.
    ASSERT_TRUE(lower_import_result(cx, resolve, answer, std::vector<CoreValue>{(*args)[0], (*args)[1],
                                                                               CoreValue::i32(area->ptr)}));
    std::optional<Value> result;
    auto lifted = lift_call_result(cx, resolve, std::vector<CoreValue>{CoreValue::i32(area->ptr)}, result);
    ASSERT_TRUE(lifted) << lifted.error().text;
    ASSERT_TRUE(result);
    EXPECT_TRUE(*result == answer);
}

TEST(CanonicalAbi, HostValuesThatDoNotFitTheirTypeAreRefusedBeforeTheyReachTheComponent)
{
    GuestHeap heap;
    AbiContext cx = heap.context();
    CoreValues flat;
    // Each call breaks one rule: 256 is above the u8 range, -129 is below that of s8, 0xff occurs
    // in no UTF-8 text, and flags(4) sets bit 2 where two labels own only bits 0 and 1. One flat
    // list can serve all the calls because only the errors are looked at.
    EXPECT_EQ(lower_flat(cx, Value::unsigned_integer(256), *t::u8(), flat).error().text,
              "host value out of range for its integer type");
    EXPECT_EQ(lower_flat(cx, Value::integer(-129), *t::s8(), flat).error().text,
              "host value out of range for its integer type");
    EXPECT_EQ(lower_flat(cx, Value::enum_case(5), *t::enumeration({"a", "b"}), flat).error().text,
              "host value names case 5 of 2");
    EXPECT_EQ(lower_flat(cx, Value::string("\xff"), *t::string(), flat).error().text,
              "host string is not valid utf-8");
    EXPECT_EQ(lower_flat(cx, Value::record({Value::string("a")}), *source_track(), flat).error().text,
              "host value has 1 fields, its type 7");
    EXPECT_EQ(lower_flat(cx, Value::flags(4), *t::flags({"a", "b"}), flat).error().text,
              "host flags value sets an unknown flag");
}

TEST(CanonicalAbi, OwnedHandlesMoveThroughTheTableAndBorrowsStay)
{
    auto file = std::make_shared<ResourceType>(ResourceType{"file"});
    auto other = std::make_shared<ResourceType>(ResourceType{"other"});
    HandleTable table;
    GuestHeap heap;
    AbiContext cx = heap.context();
    // Handles can be lowered and lifted only with a table in the context. A load without one is
    // refused, as the trap test shows.
    cx.handles = &table;
    CoreValues flat;
    ASSERT_TRUE(lower_flat(cx, Value::handle(77), *t::own(file), flat));
    ASSERT_TRUE(lower_flat(cx, Value::handle(78), *t::borrow(file), flat));
    EXPECT_EQ(table.live(), 2u);
    // Indices start at 1: the owned handle 77 got 1 and the borrowed 78 got 2. The guest sees
    // these indices, never the host's numbers. The borrow's index is also noted in the context.
    EXPECT_EQ(flat[1].bits, 2u);
    EXPECT_EQ(cx.lent_borrows, std::vector<std::uint32_t>{2});

    // Slot 1 holds the borrow's index. A lift starts at pos, so pos is set by hand before each
    // one.
    std::size_t pos = 1;
    auto borrowed = lift_flat(cx, *t::borrow(file), flat, pos);
    ASSERT_TRUE(borrowed);
    EXPECT_EQ(borrowed->bits, 78u);
    pos = 0;
    // The refused lift must leave the entry in place, because the next lift of index 1 has to
    // succeed.
    auto wrong = lift_flat(cx, *t::own(other), flat, pos);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text, "handle index 1 used with the wrong type");
    pos = 0;
    auto owned = lift_flat(cx, *t::own(file), flat, pos);
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->bits, 77u);
    pos = 0;
    // Lifting an own handle takes its entry out of the table, so the same index is unknown the
    // second time.
    auto again = lift_flat(cx, *t::own(file), flat, pos);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().text, "unknown handle index 1");
}

TEST(CanonicalAbi, ListsThatAmplifyMemoryAreRefusedByTheLiftBudget)
{
    // A million string descriptors that all point at one 64 KiB string.
    GuestHeap heap(8 << 20);
    auto& m = heap.bytes();
    // The string ends at 65544 and the descriptors fill the rest: (8388608 - 65544) / 8 = 1040383
    // of them. Every pointer is aligned and in bounds, so only the budget can refuse the list.
    // Copied out, it would take about 63 GiB from a guest memory of 8 MiB.
    const std::uint32_t text_at = 8, text_len = 1 << 16, list_at = text_at + text_len;
    std::memset(&m[text_at], 'a', text_len);
    const std::uint32_t count = ((8u << 20) - list_at) / 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memcpy(&m[list_at + 8 * i], &text_at, 4);
        std::memcpy(&m[list_at + 8 * i + 4], &text_len, 4);
    }
    AbiContext cx = heap.context();
    const CoreValue flat[] = {CoreValue::i32(list_at), CoreValue::i32(count)};
    std::size_t pos = 0;
    auto v = lift_flat(cx, *t::list(t::string()), flat, pos);
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().text, "lifted values too large for the host");
}

}  // namespace
}  // namespace larkspin::wasm::component
