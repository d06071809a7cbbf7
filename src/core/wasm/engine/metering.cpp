/*
 * Rewrites a core WebAssembly binary so that its code pays for running: loop headers and the
 * entries of functions that loop or call charge a fuel global, and an imported check function is
 * called once that global is below zero. ModuleRewriter walks the sections once and builds each
 * payload anew, because lengths and indices change. The two added imports shift the module's own
 * functions and globals up by one, so the import counts must be final before an index is
 * rewritten. Memories are capped on the way. Malformed input unwinds as an exception, which
 * instrument_module turns into an error text.
 */
#include "core/wasm/engine/metering.hpp"

#include <span>

#include "core/wasm/component/byte_reader.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace larkspin::wasm {
namespace {

// Thrown inside the pass only, caught by instrument_module: a malformed binary can
// end the walk at any depth, and unwinding is the plainest way out of all of them.
struct MalformedBinary {
    std::string what;
};

// Every refusal in this pass goes through here, so instrument_module has a single type to catch.
[[noreturn]] void malformed(std::string what) { throw MalformedBinary{std::move(what)}; }

// The shared reader of binary encodings, with this pass's way of failing: its
// first failure ends the walk at once.
class ByteReader {
public:
    // Keeps pointers into the caller's buffer, so the input must outlive this reader and the
    // sub-readers cut from it.
    ByteReader(const std::uint8_t* begin, const std::uint8_t* end)
        : begin_(begin), in_(std::span<const std::uint8_t>(begin, static_cast<std::size_t>(end - begin)), 0) {}

    bool at_end() const { return in_.at_end(); }
    const std::uint8_t* pos() const { return begin_ + in_.offset(); }
    std::size_t left() const { return in_.remaining(); }

    std::uint8_t byte() { return checked(in_.byte()); }
    // An unsigned LEB128 of at most `bits` bits.
    std::uint64_t uleb(unsigned bits) { return checked(in_.uleb(bits)); }
    std::uint32_t u32() { return checked(in_.u32()); }
    // Skips a signed LEB128 of at most `bits` bits (its bytes are copied as they are).
    void skip_sleb(unsigned bits) { checked(in_.sleb(bits)); }

    const std::uint8_t* take(std::size_t n) {
        // Noted before the offset moves, and handed out only once the check has passed.
        const std::uint8_t* start = pos();
        checked(in_.take(n));
        return start;
    }

    // Moves this reader past the n bytes and returns one that ends where they do, so reads inside
    // a section or function body cannot run into the next. This reader has then gone on already,
    // so leftovers show only through the sub-reader's at_end.
    ByteReader sub(std::size_t n) {
        const std::uint8_t* start = take(n);
        return ByteReader(start, start + n);
    }

private:
    template <typename T>
    T checked(T value) {
        // The read has happened by now and the reader's state tells whether its value counts;
        // testing after each read keeps the value of a failed one out of the output.
        if (!in_.ok()) malformed(in_.error()->detail);
        return value;
    }

    const std::uint8_t* begin_;
    component::ByteReader in_;
};

using Bytes = std::vector<std::uint8_t>;

void put_uleb(Bytes& out, std::uint64_t value) {
    // The loop tests at the end so that 0 still yields one byte. 300 gives 0xAC 0x02: the low
    // seven bits 0x2C with the continuation bit, then 2.
    do {
        std::uint8_t b = value & 0x7F;
        value >>= 7;
        if (value != 0) b |= 0x80;
        out.push_back(b);
    } while (value != 0);
}

void put_sleb(Bytes& out, std::int64_t value) {
    for (;;) {
        const std::uint8_t b = value & 0x7F;
        value >>= 7;
        // The last byte's bit 6 is the sign a decoder extends, so stopping needs the rest of the
        // value to agree with it. 64 leaves a rest of 0 but has bit 6 set, so it takes two bytes,
        // 0xC0 0x00, while -1 is just 0x7F.
        const bool done = (value == 0 && (b & 0x40) == 0) || (value == -1 && (b & 0x40) != 0);
        out.push_back(done ? b : (b | 0x80));
        if (done) return;
    }
}

void put_range(Bytes& out, const std::uint8_t* from, const std::uint8_t* to) { out.insert(out.end(), from, to); }

void put_name(Bytes& out, std::string_view name) {
    put_uleb(out, name.size());
    out.insert(out.end(), name.begin(), name.end());
}

// Needs the finished payload, as rewriting changes its size: an index that moves from 127 to 128
// grows from one byte to two.
void put_section(Bytes& out, std::uint8_t id, const Bytes& payload) {
    out.push_back(id);
    put_uleb(out, payload.size());
    put_range(out, payload.data(), payload.data() + payload.size());
}

// Copies a length-prefixed byte string (a name, a data segment's bytes).
void copy_byte_vector(ByteReader& in, Bytes& out) {
    // The length goes out in its shortest encoding, so a padded one shrinks; the bytes themselves
    // are copied unread.
    const std::uint32_t n = in.u32();
    const std::uint8_t* data = in.take(n);
    put_uleb(out, n);
    put_range(out, data, data + n);
}

constexpr std::uint8_t kSectionCustom = 0;
constexpr std::uint8_t kSectionType = 1;
constexpr std::uint8_t kSectionImport = 2;
constexpr std::uint8_t kSectionMemory = 5;
constexpr std::uint8_t kSectionGlobal = 6;
constexpr std::uint8_t kSectionExport = 7;
constexpr std::uint8_t kSectionStart = 8;
constexpr std::uint8_t kSectionElem = 9;
constexpr std::uint8_t kSectionCode = 10;
constexpr std::uint8_t kSectionData = 11;
constexpr std::uint8_t kMaxSectionId = 13;

constexpr std::uint8_t kExternFunc = 0;
constexpr std::uint8_t kExternTable = 1;
constexpr std::uint8_t kExternMemory = 2;
constexpr std::uint8_t kExternGlobal = 3;
constexpr std::uint8_t kExternTag = 4;

constexpr std::uint8_t kLimitsHasMax = 0x01;
constexpr std::uint8_t kLimitsMemory64 = 0x04;

constexpr std::uint8_t kOpBlock = 0x02;
constexpr std::uint8_t kOpLoop = 0x03;
constexpr std::uint8_t kOpIf = 0x04;
constexpr std::uint8_t kOpEnd = 0x0B;
constexpr std::uint8_t kOpCall = 0x10;
constexpr std::uint8_t kOpGlobalGet = 0x23;
constexpr std::uint8_t kOpGlobalSet = 0x24;
constexpr std::uint8_t kOpI64Const = 0x42;
constexpr std::uint8_t kOpI64LtS = 0x53;
constexpr std::uint8_t kOpI64Sub = 0x7D;
constexpr std::uint8_t kBlockTypeEmpty = 0x40;
constexpr std::uint8_t kTypeFunc = 0x60;
constexpr std::uint8_t kTypeI64 = 0x7E;
constexpr std::uint8_t kMutable = 0x01;

// A place in a function's rewritten code where the fuel charge goes, and what it
// charges: the instructions from there to the next such place, in the order they
// are written (a cheap stand-in for the cost of the path actually taken).
struct MeterPoint {
    // An offset into the rewritten instructions alone, without the local declarations that precede
    // them in the body.
    std::size_t position;
    std::int64_t cost;
};

class ModuleRewriter {
public:
    ModuleRewriter(ByteReader in, std::uint64_t max_memory_pages) : in_(in), max_pages_(max_memory_pages) {}

    // Good for one run only, since the result is moved out at the end.
    MeteredModule run() {
        read_header();
        while (!in_.at_end()) {
            const std::uint8_t id = in_.byte();
            const std::uint32_t size = in_.u32();
            ByteReader payload = in_.sub(size);
            section(id, payload);
        }
        // This id is above every section's, so the call supplies whichever of the two sections the
        // walk did not settle; a module that is only a header comes out with both.
        add_missing_sections_before(kMaxSectionId + 1);
        return std::move(result_);
    }

private:
    void read_header() {
        static constexpr std::uint8_t kHeader[8] = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
        if (in_.left() < sizeof kHeader || !std::equal(in_.pos(), in_.pos() + sizeof kHeader, kHeader))
            malformed("not a core WebAssembly module");
        in_.take(sizeof kHeader);
        put_range(out(), kHeader, kHeader + sizeof kHeader);
    }

    Bytes& out() { return result_.bytes; }

    // The type and import sections must exist for the additions; a module without
    // one gets it where it would have stood.
    void add_missing_sections_before(std::uint8_t id) {
        // Types come first because the added imports name check_type_, here 0 as the section's
        // sole entry. The ids are tested for inequality, not order, since data count and tag
        // sections do not stand in numeric order in a binary. With the flag set, a type section
        // arriving later is refused as a duplicate.
        if (!types_done_ && id != kSectionType) {
            types_done_ = true;
            check_type_ = 0;
            Bytes payload;
            put_uleb(payload, 1);
            put_check_type(payload);
            put_section(out(), kSectionType, payload);
        }
        // Any section but a custom, type or import one settles the imports here, and an import
        // section after that is refused as a duplicate. func_index and global_index depend on
        // this: with a count that could still rise, indices already written would be wrong.
        if (!imports_done_ && id != kSectionType && id != kSectionImport) {
            imports_done_ = true;
            Bytes payload;
            put_uleb(payload, 2);
            put_added_imports(payload);
            put_section(out(), kSectionImport, payload);
        }
    }

    static void put_check_type(Bytes& out) {
        out.push_back(kTypeFunc);
        out.push_back(0);
        out.push_back(0);
    }

    void put_added_imports(Bytes& out) const {
        // Both additions follow the module's own imports, so imported indices stay put. The global
        // is declared mutable because the metered code writes to it, and the check function takes
        // and returns nothing.
        put_name(out, kMeteringModule);
        put_name(out, kFuelGlobalName);
        out.push_back(kExternGlobal);
        out.push_back(kTypeI64);
        out.push_back(kMutable);
        put_name(out, kMeteringModule);
        put_name(out, kCheckFunctionName);
        out.push_back(kExternFunc);
        put_uleb(out, check_type_);
    }

    void section(std::uint8_t id, ByteReader& in) {
        if (id == kSectionCustom) {
            custom_section(in);
            return;
        }
        if (id > kMaxSectionId) malformed("unknown section " + std::to_string(id));
        // Custom sections have returned by now, so one that stands ahead of the type section does
        // not trigger the additions too early.
        add_missing_sections_before(id);
        Bytes payload;
        switch (id) {
            case kSectionType: type_section(in, payload); break;
            case kSectionImport: import_section(in, payload); break;
            case kSectionMemory: memory_section(in, payload); break;
            case kSectionGlobal: global_section(in, payload); break;
            case kSectionExport: export_section(in, payload); break;
            case kSectionStart: put_uleb(payload, func_index(in.u32())); break;
            case kSectionElem: elem_section(in, payload); break;
            case kSectionCode: code_section(in, payload); break;
            case kSectionData: data_section(in, payload); break;
            default: {  // function, table, data count, tag: nothing in them moves
                const std::size_t n = in.left();
                const std::uint8_t* bytes = in.take(n);
                put_range(payload, bytes, bytes + n);
                break;
            }
        }
        // Each handler stops after the entries its count announced, so bytes left over mean that
        // the count and the section's size disagree.
        if (!in.at_end()) malformed("section " + std::to_string(id) + " has trailing bytes");
        put_section(out(), id, payload);
    }

    // Debug names would point at the wrong functions once indices move; nothing
    // at run time reads them.
    void custom_section(ByteReader& in) {
        // The name is read only to recognise the section. The copy starts before its length
        // prefix, so a section that is kept goes out with its payload byte for byte.
        const std::uint8_t* start = in.pos();
        const std::uint32_t n = in.u32();
        const std::uint8_t* name = in.take(n);
        in.take(in.left());
        if (std::string_view(reinterpret_cast<const char*>(name), n) == "name") return;
        Bytes payload;
        put_range(payload, start, in.pos());
        put_section(out(), kSectionCustom, payload);
    }

    void type_section(ByteReader& in, Bytes& payload) {
        if (types_done_) malformed("duplicate type section");
        types_done_ = true;
        const std::uint32_t count = in.u32();
        // The added type goes last, so its index is the old count and no type index in the module
        // has to change: with 3 types declared, the check function has type 3. The new count is
        // widened before the addition so that UINT32_MAX does not wrap to 0.
        check_type_ = count;
        put_uleb(payload, static_cast<std::uint64_t>(count) + 1);
        const std::size_t rest = in.left();
        const std::uint8_t* bytes = in.take(rest);
        put_range(payload, bytes, bytes + rest);
        put_check_type(payload);
    }

    void import_section(ByteReader& in, Bytes& payload) {
        if (imports_done_) malformed("duplicate import section");
        imports_done_ = true;
        const std::uint32_t count = in.u32();
        // The module's own imports keep positions 0 to count - 1; the two additions follow at
        // count and count + 1.
        result_.own_imports = count;
        put_uleb(payload, static_cast<std::uint64_t>(count) + 2);
        for (std::uint32_t i = 0; i < count; ++i) {
            copy_byte_vector(in, payload);
            copy_byte_vector(in, payload);
            const std::uint8_t kind = in.byte();
            payload.push_back(kind);
            switch (kind) {
                case kExternFunc:
                    put_uleb(payload, in.u32());
                    // Functions and globals are the only kinds counted, as only they gain an
                    // import. Each final count is also the index of the import added to that kind.
                    ++func_imports_;
                    break;
                case kExternTable:
                    payload.push_back(in.byte());
                    copy_limits(in, payload);
                    break;
                case kExternMemory: memory_limits(in, payload); break;
                case kExternGlobal:
                    payload.push_back(in.byte());
                    payload.push_back(in.byte());
                    ++global_imports_;
                    break;
                case kExternTag:
                    payload.push_back(in.byte());
                    put_uleb(payload, in.u32());
                    break;
                default: malformed("unknown import kind");
            }
        }
        put_added_imports(payload);
    }

    static void copy_limits(ByteReader& in, Bytes& out) {
        const std::uint8_t flags = in.byte();
        out.push_back(flags);
        put_uleb(out, in.uleb(64));
        if (flags & kLimitsHasMax) put_uleb(out, in.uleb(64));
    }

    void memory_limits(ByteReader& in, Bytes& out) {
        std::uint8_t flags = in.byte();
        const std::uint64_t min = in.uleb(64);
        const bool has_max = (flags & kLimitsHasMax) != 0;
        const std::uint64_t max = has_max ? in.uleb(64) : 0;
        // A 64-bit memory is refused by validation; it passes through untouched.
        if ((flags & kLimitsMemory64) == 0 && min <= max_pages_) {
            // The output always carries a maximum, so growth is bounded even where the module
            // declared none. With a cap of 1024 pages, no maximum or one of 5000 becomes 1024,
            // while one of 10 stays 10.
            out.push_back(flags | kLimitsHasMax);
            put_uleb(out, min);
            put_uleb(out, has_max ? std::min(max, max_pages_) : max_pages_);
            return;
        }
        // Recorded rather than thrown, so the rewriting still completes and the text travels with
        // the result; engine.hpp counts a memory over the cap as an instantiation failure, not a
        // load failure. The first such memory supplies the text, and its limits go out as
        // declared.
        if ((flags & kLimitsMemory64) == 0 && result_.memory_over_limit.empty()) {
            result_.memory_over_limit = "memory minimum size of " + std::to_string(min) +
                                        " pages exceeds the limit of " + std::to_string(max_pages_) + " pages";
        }
        out.push_back(flags);
        put_uleb(out, min);
        if (has_max) put_uleb(out, max);
    }

    void memory_section(ByteReader& in, Bytes& payload) {
        const std::uint32_t count = in.u32();
        put_uleb(payload, count);
        for (std::uint32_t i = 0; i < count; ++i) memory_limits(in, payload);
    }

    void global_section(ByteReader& in, Bytes& payload) {
        const std::uint32_t count = in.u32();
        put_uleb(payload, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            payload.push_back(in.byte());  // value type
            payload.push_back(in.byte());  // mutability
            // Initializers pass no points and so get no charge, but they still go through
            // expression because they can name functions and globals whose indices move.
            expression(in, payload, nullptr);
        }
    }

    void export_section(ByteReader& in, Bytes& payload) {
        const std::uint32_t count = in.u32();
        put_uleb(payload, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            copy_byte_vector(in, payload);
            const std::uint8_t kind = in.byte();
            payload.push_back(kind);
            const std::uint32_t index = in.u32();
            // Tables, memories and tags gain no import, so their indices stand.
            put_uleb(payload, kind == kExternFunc ? func_index(index)
                              : kind == kExternGlobal ? global_index(index)
                                                      : index);
        }
    }

    void func_index_vector(ByteReader& in, Bytes& payload) {
        const std::uint32_t n = in.u32();
        put_uleb(payload, n);
        for (std::uint32_t i = 0; i < n; ++i) put_uleb(payload, func_index(in.u32()));
    }

    void expression_vector(ByteReader& in, Bytes& payload) {
        const std::uint32_t n = in.u32();
        put_uleb(payload, n);
        for (std::uint32_t i = 0; i < n; ++i) expression(in, payload, nullptr);
    }

    void elem_section(ByteReader& in, Bytes& payload) {
        const std::uint32_t count = in.u32();
        put_uleb(payload, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t flags = in.u32();
            if (flags > 7) malformed("unknown element segment form");
            put_uleb(payload, flags);
            // Bit 1 has two meanings: on an active segment it says that a table index follows, on
            // a non-active one it marks the segment as declared, and no index is read. Form 2 thus
            // reads table, offset, kind byte and function indices; form 5 reads a type byte and
            // expressions; form 0 reads only an offset and function indices.
            const bool passive_or_declared = (flags & 0x01) != 0;
            const bool explicit_table = (flags & 0x02) != 0;
            const bool expressions = (flags & 0x04) != 0;
            if (!passive_or_declared && explicit_table) put_uleb(payload, in.u32());
            if (!passive_or_declared) expression(in, payload, nullptr);
            if (passive_or_declared || explicit_table) payload.push_back(in.byte());  // element kind or type
            if (expressions) expression_vector(in, payload);
            else func_index_vector(in, payload);
        }
    }

    void data_section(ByteReader& in, Bytes& payload) {
        const std::uint32_t count = in.u32();
        put_uleb(payload, count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t flags = in.u32();
            put_uleb(payload, flags);
            // Form 0 has just an offset, form 2 a memory index before it, and form 1 is passive
            // with neither. Memory indices do not move.
            if (flags == 2) put_uleb(payload, in.u32());
            if (flags == 0 || flags == 2) expression(in, payload, nullptr);
            else if (flags != 1) malformed("unknown data segment form");
            copy_byte_vector(in, payload);
        }
    }

    void code_section(ByteReader& in, Bytes& payload) {
        const std::uint32_t count = in.u32();
        put_uleb(payload, count);
        Bytes body;
        Bytes code;
        std::vector<MeterPoint> points;
        for (std::uint32_t i = 0; i < count; ++i) {
            // The old length only bounds the source body; the new one is taken from the assembled
            // body below.
            ByteReader source = in.sub(in.u32());
            body.clear();
            code.clear();
            points.clear();
            const std::uint32_t groups = source.u32();
            put_uleb(body, groups);
            for (std::uint32_t g = 0; g < groups; ++g) {
                put_uleb(body, source.u32());
                body.push_back(source.byte());
            }
            // The entry point has to exist before the walk, since expression adds to
            // points->back() from the first instruction on.
            points.push_back({0, 0});
            calls_ = false;
            expression(source, code, &points);
            if (!source.at_end()) malformed("function body has trailing bytes");
            // A function that neither loops nor calls ends within its own length:
            // charging its callers' loop headers is enough, and the many small
            // accessors of compiled code keep their speed.
            if (points.size() == 1 && !calls_) points.clear();
            assemble_body(code, points, body);
            put_uleb(payload, body.size());
            put_range(payload, body.data(), body.data() + body.size());
        }
    }

    // Writes the function's code into `body` with the fuel charge at each point:
    // fuel -= cost; if (fuel < 0) check();
    void assemble_body(const Bytes& code, const std::vector<MeterPoint>& points, Bytes& body) const {
        // The points are in rising order, as expression appends them while its output grows, so
        // one forward pass can interleave code and charges. The inserted instructions leave the
        // operand stack as they found it, which matters in a loop whose parameters already lie on
        // it.
        std::size_t copied = 0;
        for (const MeterPoint& point : points) {
            put_range(body, code.data() + copied, code.data() + point.position);
            copied = point.position;
            body.push_back(kOpGlobalGet);
            put_uleb(body, fuel_global());
            body.push_back(kOpI64Const);
            // The immediate of i64.const is signed, so the cost needs put_sleb. An unsigned 64
            // would be the single byte 0x40, which reads back as -64 and would add fuel instead of
            // taking it.
            put_sleb(body, std::max<std::int64_t>(point.cost, 1));
            body.push_back(kOpI64Sub);
            body.push_back(kOpGlobalSet);
            put_uleb(body, fuel_global());
            body.push_back(kOpGlobalGet);
            put_uleb(body, fuel_global());
            body.push_back(kOpI64Const);
            body.push_back(0);
            // Only a negative balance calls the check: from 5, a charge of 5 leaves 0 and runs on,
            // while a charge of 6 leaves -1 and calls it.
            body.push_back(kOpI64LtS);
            body.push_back(kOpIf);
            body.push_back(kBlockTypeEmpty);
            body.push_back(kOpCall);
            put_uleb(body, check_function());
            body.push_back(kOpEnd);
        }
        put_range(body, code.data() + copied, code.data() + code.size());
    }

    // Copies instructions up to the `end` that closes the expression, moving
    // function and global indices. With `points`, also marks every loop header and
    // counts the instructions each point pays for.
    void expression(ByteReader& in, Bytes& out, std::vector<MeterPoint>* points) {
        // Nesting is a counter and not recursion, so deeply nested input cannot exhaust the native
        // stack. An expression that is never closed ends in a failed read.
        std::uint32_t depth = 0;
        for (;;) {
            // Counted before the opcode is read, so a loop instruction is paid for by the point
            // before it. For loop, br 0, end, end, the entry point costs 1 and the loop's point 3.
            // Code after a loop's end also counts toward that loop's point, until the next loop
            // header.
            if (points) ++points->back().cost;
            const std::uint8_t* start = in.pos();
            const std::uint8_t op = in.byte();
            out.push_back(op);
            switch (op) {
                case kOpBlock:
                case kOpIf:
                    in.skip_sleb(33);
                    // The opcode is already written, hence start + 1. The block type can be copied
                    // as it is because type indices do not move.
                    put_range(out, start + 1, in.pos());
                    ++depth;
                    break;
                case kOpLoop:
                    in.skip_sleb(33);
                    put_range(out, start + 1, in.pos());
                    ++depth;
                    // The position lies just inside the loop, behind its header, so every branch
                    // back to the loop runs the charge again.
                    if (points) points->push_back({out.size(), 0});
                    break;
                case kOpEnd:
                    if (depth == 0) return;
                    --depth;
                    break;
                case kOpCall:
                case 0x12:  // return_call
                    // Calls make recursion possible, which is endless execution without any loop,
                    // so such a function keeps its entry charge.
                    calls_ = true;
                    put_uleb(out, func_index(in.u32()));
                    break;
                case 0xD2:  // ref.func
                    // Taking a reference runs nothing, so calls_ stays as it is; a call through
                    // that reference is marked where it is made.
                    put_uleb(out, func_index(in.u32()));
                    break;
                case 0x11:  // call_indirect
                case 0x13:  // return_call_indirect
                    calls_ = true;
                    // A type index and a table index, neither of which moves. They are still read
                    // one by one to find the next opcode.
                    put_uleb(out, in.u32());
                    put_uleb(out, in.u32());
                    break;
                case kOpGlobalGet:
                case kOpGlobalSet: put_uleb(out, global_index(in.u32())); break;
                case 0xFC: misc_instruction(in, out); break;
                case 0xFD: vector_instruction(in, out); break;
                default:
                    plain_immediates(op, in);
                    put_range(out, start + 1, in.pos());
                    break;
            }
        }
    }

    // Skips the immediates of an instruction whose immediates are copied as they
    // stand.
    static void plain_immediates(std::uint8_t op, ByteReader& in) {
        if (op == 0x00 || op == 0x01 || op == 0x05 || op == 0x0F || op == 0x1A || op == 0x1B || op == 0xD1 ||
            (op >= 0x45 && op <= 0xC4))
            return;
        switch (op) {
            case 0x0C:  // br
            case 0x0D:  // br_if
            case 0x20:  // local.get, local.set, local.tee
            case 0x21:
            case 0x22:
            case 0x25:  // table.get, table.set
            case 0x26:
            case 0x3F:  // memory.size, memory.grow
            case 0x40: in.u32(); return;
            case 0x0E: {  // br_table
                const std::uint32_t n = in.u32();
                // The default label follows the n listed ones, so n = 2 reads three. The counter
                // is 64 bits wide because a 32-bit one could never exceed n = UINT32_MAX.
                for (std::uint64_t i = 0; i <= n; ++i) in.u32();
                return;
            }
            case 0x1C: {  // select with types
                const std::uint32_t n = in.u32();
                // Each value type is taken as one byte, so the count is also the length.
                in.take(n);
                return;
            }
            case 0x41: in.skip_sleb(32); return;
            case 0x42: in.skip_sleb(64); return;
            case 0x43: in.take(4); return;
            case 0x44: in.take(8); return;
            case 0xD0: in.byte(); return;
            default:
                if (op >= 0x28 && op <= 0x3E) {  // loads and stores
                    in.u32();
                    in.uleb(64);
                    return;
                }
                // An unknown opcode has to end the walk: without the length of its immediates, the
                // next opcode cannot be located, and later indices might be missed or mangled.
                malformed("unsupported instruction 0x" + hex(op));
        }
    }

    static void misc_instruction(ByteReader& in, Bytes& out) {
        const std::uint32_t sub = in.u32();
        put_uleb(out, sub);
        // These immediates name memories, tables, or data and element segments, none of which are
        // renumbered, so only their number matters here.
        int indices = 0;
        if (sub <= 7) indices = 0;                                   // saturating truncations
        else if (sub == 8 || sub == 10 || sub == 12 || sub == 14) indices = 2;  // init, copy
        else if (sub == 9 || sub == 11 || sub == 13 || (sub >= 15 && sub <= 17)) indices = 1;
        else malformed("unsupported instruction 0xfc " + std::to_string(sub));
        for (int i = 0; i < indices; ++i) put_uleb(out, in.u32());
    }

    static void vector_instruction(ByteReader& in, Bytes& out) {
        const std::uint32_t sub = in.u32();
        put_uleb(out, sub);
        // The two ranges overlap on purpose: 0x54 to 0x5B access memory and a single lane, so they
        // carry an alignment, an offset and then a lane byte. 0x5C and 0x5D have the first two
        // only, and 0x15 to 0x22 just the lane.
        const bool memarg = sub <= 0x0B || (sub >= 0x54 && sub <= 0x5D);
        const bool lane = (sub >= 0x15 && sub <= 0x22) || (sub >= 0x54 && sub <= 0x5B);
        if (memarg) {
            put_uleb(out, in.u32());
            put_uleb(out, in.uleb(64));
        }
        if (sub == 0x0C || sub == 0x0D) {  // v128.const, i8x16.shuffle
            const std::uint8_t* bytes = in.take(16);
            put_range(out, bytes, bytes + 16);
        }
        if (lane) out.push_back(in.byte());
    }

    static std::string hex(std::uint8_t b) {
        static constexpr char kDigits[] = "0123456789abcdef";
        // The braces build a string of two characters, high digit first: 0xC5 gives "c5".
        return {kDigits[b >> 4], kDigits[b & 0x0F]};
    }

    // The added imports come last among their kind's imports, so only the module's
    // own functions and globals move up by one.
    // The largest index cannot move; it would wrap to a valid one.
    static std::uint32_t moved(std::uint32_t index, std::uint32_t imports) {
        if (index < imports) return index;
        if (index == UINT32_MAX) malformed("index out of range");
        return index + 1;
    }
    // With 2 imported functions, indices 0 and 1 stay, the check function takes 2, and the
    // module's first own function moves from 2 to 3.
    std::uint32_t func_index(std::uint32_t index) const { return moved(index, func_imports_); }
    std::uint32_t global_index(std::uint32_t index) const { return moved(index, global_imports_); }
    std::uint32_t check_function() const { return func_imports_; }
    std::uint32_t fuel_global() const { return global_imports_; }

    ByteReader in_;
    std::uint64_t max_pages_;
    MeteredModule result_;
    bool types_done_ = false;
    bool imports_done_ = false;
    std::uint32_t check_type_ = 0;
    std::uint32_t func_imports_ = 0;
    std::uint32_t global_imports_ = 0;
    bool calls_ = false;  // the function being rewritten calls another
};

}  // namespace

tl::expected<MeteredModule, std::string> instrument_module(const std::uint8_t* data, std::size_t size,
                                                           std::uint64_t max_memory_pages) {
    try {
        // A throw discards the partly built output along with the rewriter. Other exceptions, such
        // as std::bad_alloc, are not caught here and reach the caller.
        return ModuleRewriter(ByteReader(data, data + size), max_memory_pages).run();
    } catch (const MalformedBinary& e) {
        return tl::unexpected(e.what);
    }
}

}  // namespace larkspin::wasm
