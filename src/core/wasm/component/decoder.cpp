/*
 * Decodes a component's bytes into a Component in one forward pass. decode_component() starts a
 * Decoder at depth 0; it checks the preamble, then hands each section to a reader bounded to that
 * section, and the entry readers append definitions in file order. Errors travel through the
 * ByteReader rather than return values: the entry readers carry on with zeros after a failure,
 * section() copies the error outward, and component() then discards the partial result. Nested
 * components and nested types recurse, and both are held to kMaxNesting.
 */
#include "core/wasm/component/decoder.hpp"

#include <array>
#include <cstdio>

#include "core/wasm/component/byte_reader.hpp"

namespace larkspin::wasm::component {
namespace {

using Kind = DecodeError::Kind;

constexpr std::array<std::uint8_t, 4> kMagic = {0x00, 0x61, 0x73, 0x6d};
constexpr std::array<std::uint8_t, 4> kComponentVersion = {0x0d, 0x00, 0x01, 0x00};
constexpr std::array<std::uint8_t, 4> kCoreVersion = {0x01, 0x00, 0x00, 0x00};

// Two digits with the prefix and the terminator take five characters, so the buffer has room for
// any byte.
std::string hex_byte(std::uint8_t b)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", b);
    return text;
}

// Holds nothing but the nesting depth of one component; the position and the error live in the
// reader passed to each method. The entry readers are static for that reason, and a nested
// component gets a Decoder of its own.
class Decoder {
public:
    explicit Decoder(unsigned depth) : depth_(depth) {}

    // The preamble and sections of one component, to the end of `r`.
    std::optional<Component> component(ByteReader& r)
    {
        // Tested before any byte is read, which bounds the recursion through nested(). Depth
        // kMaxNesting itself is still accepted; the next one is refused.
        if (depth_ > kMaxNesting) {
            r.fail(Kind::TooComplex, "components nest too deeply");
            return std::nullopt;
        }
        // Saved because take() moves past the preamble; the header errors below should name where
        // the component begins, not the byte eight further on.
        const std::size_t start = r.offset();
        const auto head = r.take(8);
        if (!r.ok())
            return std::nullopt;
        // `head` holds exactly eight bytes once the reader is ok, so comparing four here and four
        // from `begin() + 4` stays inside it.
        if (!std::equal(kMagic.begin(), kMagic.end(), head.begin())) {
            r.fail_at(start, Kind::BadHeader, "missing the WebAssembly magic");
            return std::nullopt;
        }
        if (!std::equal(kComponentVersion.begin(), kComponentVersion.end(), head.begin() + 4)) {
            r.fail_at(start, Kind::BadHeader, "not the component encoding this host reads");
            return std::nullopt;
        }
        Component out;
        // Each pass consumes at least the id and one size byte or records an error, so the loop
        // ends. A component with no sections after the preamble is valid and yields no
        // definitions.
        while (r.ok() && !r.at_end())
            section(r, out);
        if (!r.ok())
            return std::nullopt;
        return out;
    }

private:
    void section(ByteReader& r, Component& out)
    {
        const std::uint8_t id = r.byte();
        const std::uint32_t size = r.u32();
        if (!r.ok())
            return;
        // sub() would refuse this too, but only with a general message; testing first lets the
        // error name the section.
        if (size > r.remaining()) {
            r.fail(Kind::Truncated, "section " + std::to_string(id) + " exceeds the bytes");
            return;
        }
        // This moves `r` past the whole section at once. Whatever the entry readers do with `s`,
        // they cannot read into the next section, and `r` is already in place for it.
        ByteReader s = r.sub(size);
        switch (id) {
        // Contributes no definition, but its name is still read as UTF-8, so an ill-formed one
        // refuses the component. Taking the rest satisfies the end-of-section check below.
        case 0: (void)s.name(); (void)s.take(s.remaining()); break;
        case 1: core_module(s, out); break;
        // An entry that fails halfway is still appended; component() returns nothing once the
        // reader has failed, so such entries do not reach the caller.
        case 2: each(s, [&] { out.definitions.push_back({core_instance(s)}); }); break;
        case 3: each(s, [&] { out.definitions.push_back({core_type(s)}); }); break;
        case 4: nested(s, out); break;
        case 5: each(s, [&] { out.definitions.push_back({instance(s)}); }); break;
        case 6: each(s, [&] { out.definitions.push_back({alias(s)}); }); break;
        // Type nesting counts on from the component's own depth: in a component at depth 3, a
        // top-level type starts at 3 and the types declared within it at 4.
        case 7: each(s, [&] { out.definitions.push_back({def_type(s, depth_)}); }); break;
        case 8: each(s, [&] { out.definitions.push_back({canon(s)}); }); break;
        // Unlike its neighbours this section holds a single entry with no count in front, so it
        // does not go through each().
        case 9: out.definitions.push_back({start(s)}); break;
        case 10: each(s, [&] { out.definitions.push_back({import(s)}); }); break;
        case 11: each(s, [&] { out.definitions.push_back({export_def(s)}); }); break;
        case 12: s.fail(Kind::Unsupported, "value definitions"); break;
        default: s.fail(Kind::Malformed, "unknown section id " + std::to_string(id)); break;
        }
        // A section must be used up exactly. Without this, a size larger than its entries would
        // hide bytes that nobody read.
        if (s.ok() && !s.at_end())
            s.fail(Kind::Malformed, "section " + std::to_string(id) + " has bytes past its contents");
        // The offset in the error already counts from the outermost buffer, because sub() passed
        // the base on, so it is copied unchanged.
        if (!s.ok())
            r.adopt(*s.error());
    }

    template <class F>
    static void each(ByteReader& s, F&& read_one)
    {
        // count() asks for at least one byte per entry, so a claimed 1000 entries with 10 bytes
        // left fails before the loop starts. A failed count answers 0, and the loop stops at the
        // first entry that fails.
        const std::uint32_t n = s.count();
        for (std::uint32_t i = 0; i < n && s.ok(); ++i)
            read_one();
    }

    void core_module(ByteReader& s, Component& out)
    {
        // Both are read before take(), which moves the offset to the end and leaves nothing
        // remaining.
        const std::size_t offset = s.offset();
        const std::size_t size = s.remaining();
        const auto bytes = s.take(size);
        if (!s.ok())
            return;
        // The size test has to come first: it keeps the two comparisons from reading past a module
        // shorter than its preamble.
        if (size < 8 || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()) ||
            !std::equal(kCoreVersion.begin(), kCoreVersion.end(), bytes.begin() + 4)) {
            s.fail(Kind::Malformed, "core module without the core preamble");
            return;
        }
        // Only the place of the module is kept, so whoever compiles it needs the same buffer that
        // was decoded.
        out.definitions.push_back({CoreModuleRange{offset, size}});
    }

    void nested(ByteReader& s, Component& out)
    {
        // The inner decoder reads `s` to its end, so the section check for leftover bytes holds.
        // If it fails, the error is already in `s` and nothing is appended.
        Decoder inner(depth_ + 1);
        auto component = inner.component(s);
        if (component)
            out.definitions.push_back({std::make_shared<const Component>(std::move(*component))});
    }

    static CoreSort core_sort(ByteReader& s)
    {
        const std::uint8_t b = s.byte();
        switch (b) {
        case 0x00: return CoreSort::Func;
        case 0x01: return CoreSort::Table;
        case 0x02: return CoreSort::Memory;
        case 0x03: return CoreSort::Global;
        case 0x04: return CoreSort::Tag;
        case 0x10: return CoreSort::Type;
        case 0x11: return CoreSort::Module;
        case 0x12: return CoreSort::Instance;
        // A sort must be returned even here; Func is a filler that goes no further, because the
        // reader has failed.
        default: s.fail(Kind::Malformed, "unknown core sort " + hex_byte(b)); return CoreSort::Func;
        }
    }

    static SortIndex sort(ByteReader& s)
    {
        SortIndex out;
        const std::uint8_t b = s.byte();
        switch (b) {
        // Only the core sort has a second byte: 0x00 0x02 is a core memory, while 0x01 alone is a
        // component function.
        case 0x00: out.sort = Sort::Core; out.core_sort = core_sort(s); break;
        case 0x01: out.sort = Sort::Func; break;
        case 0x02: out.sort = Sort::Value; break;
        case 0x03: out.sort = Sort::Type; break;
        case 0x04: out.sort = Sort::Component; break;
        case 0x05: out.sort = Sort::Instance; break;
        default: s.fail(Kind::Malformed, "unknown sort " + hex_byte(b)); break;
        }
        return out;
    }

    static SortIndex sort_index(ByteReader& s)
    {
        SortIndex out = sort(s);
        out.index = s.u32();
        return out;
    }

    static CoreInstanceDef core_instance(ByteReader& s)
    {
        CoreInstanceDef out;
        const std::uint8_t tag = s.byte();
        if (tag == 0x00) {
            out.module = s.u32();
            each(s, [&] {
                CoreInstantiateArg arg;
                arg.name = s.name();
                // After a failure byte() answers 0, which would look like a wrong marker. The ok()
                // test, here and in the similar checks below, avoids building a message that
                // fail() would drop.
                if (s.byte() != 0x12 && s.ok())
                    s.fail(Kind::Malformed, "core instantiation argument is not an instance");
                arg.instance = s.u32();
                out.args.push_back(std::move(arg));
            });
        } else if (tag == 0x01) {
            // `instantiate` defaults to true, so only the inline form has to change it; `module`
            // and `args` then stay unset.
            out.instantiate = false;
            each(s, [&] {
                CoreInlineExport e;
                e.name = s.name();
                e.sort = core_sort(s);
                e.index = s.u32();
                out.exports.push_back(std::move(e));
            });
        } else {
            s.fail(Kind::Malformed, "unknown core instance form " + hex_byte(tag));
        }
        return out;
    }

    // Checks the type and stores nothing. The core readers from here to core_type() exist to get
    // past a core type's bytes correctly, since its contents are not kept.
    static void core_val_type(ByteReader& s)
    {
        const std::uint8_t b = s.byte();
        switch (b) {
        case 0x7f: case 0x7e: case 0x7d: case 0x7c: case 0x7b: case 0x70: case 0x6f: return;
        default: s.fail(Kind::Unsupported, "core value type " + hex_byte(b));
        }
    }

    static void limits(ByteReader& s)
    {
        const std::uint8_t flags = s.byte();
        if (flags > 0x07) {
            s.fail(Kind::Malformed, "unknown limits flags " + hex_byte(flags));
            return;
        }
        // Bit 2 selects 64-bit limits and bit 0 says a maximum follows the minimum: flags 0x05
        // reads two u64 values, flags 0x00 a single u32. Reading the wrong width would misplace
        // everything after it.
        const bool wide = flags & 0x04;
        (void)(wide ? s.u64() : s.u32());
        if (flags & 0x01)
            (void)(wide ? s.u64() : s.u32());
    }

    // Each kind has its own layout, so every branch must consume exactly its fields; one byte too
    // few and the next declaration would start in the wrong place.
    static void core_import_desc(ByteReader& s)
    {
        const std::uint8_t b = s.byte();
        switch (b) {
        case 0x00: (void)s.u32(); return;
        case 0x01: core_val_type(s); limits(s); return;
        case 0x02: limits(s); return;
        case 0x03: core_val_type(s); (void)s.byte(); return;
        case 0x04: (void)s.byte(); (void)s.u32(); return;
        default: s.fail(Kind::Malformed, "unknown core import kind " + hex_byte(b));
        }
    }

    static void core_func_type(ByteReader& s)
    {
        // Parameters first, then results, each with its own count.
        each(s, [&] { core_val_type(s); });
        each(s, [&] { core_val_type(s); });
    }

    // Reports only whether the form was a module type; a function type returns the default, where
    // `module_type` is false. The whole type is still parsed, because no length precedes it that
    // would allow a skip.
    static CoreTypeDef core_type(ByteReader& s)
    {
        const std::uint8_t b = s.byte();
        if (b == 0x60) {
            core_func_type(s);
            return {};
        }
        if (b != 0x50) {
            s.fail(Kind::Unsupported, "core type form " + hex_byte(b));
            return {};
        }
        each(s, [&] {
            const std::uint8_t decl = s.byte();
            switch (decl) {
            case 0x00: (void)s.name(); (void)s.name(); core_import_desc(s); break;
            case 0x01:
                if (s.byte() != 0x60 && s.ok())
                    s.fail(Kind::Unsupported, "core type inside a module type");
                core_func_type(s);
                break;
            case 0x02:
                (void)core_sort(s);
                // An outer alias is followed by two integers, how many scopes to go out and the
                // index there; both are read just to move on.
                if (s.byte() != 0x01 && s.ok())
                    s.fail(Kind::Malformed, "module type alias is not an outer alias");
                (void)s.u32();
                (void)s.u32();
                break;
            case 0x03: (void)s.name(); core_import_desc(s); break;
            default: s.fail(Kind::Malformed, "unknown module type declaration " + hex_byte(decl));
            }
        });
        return CoreTypeDef{true};
    }

    static InstanceDef instance(ByteReader& s)
    {
        InstanceDef out;
        const std::uint8_t tag = s.byte();
        if (tag == 0x00) {
            out.component = s.u32();
            each(s, [&] {
                NamedSortIndex arg;
                // An argument has a bare name, whereas the inline exports below put a form byte
                // before theirs. Reading one like the other would shift every later field by a
                // byte.
                arg.name = s.name();
                arg.item = sort_index(s);
                out.items.push_back(std::move(arg));
            });
        } else if (tag == 0x01) {
            out.instantiate = false;
            each(s, [&] {
                NamedSortIndex e;
                e.name = extern_name(s);
                e.item = sort_index(s);
                out.items.push_back(std::move(e));
            });
        } else {
            s.fail(Kind::Malformed, "unknown instance form " + hex_byte(tag));
        }
        return out;
    }

    // The sort comes before the target, and its `index` stays 0: the item is identified by
    // instance and name, or by the outer count and index.
    static Alias alias(ByteReader& s)
    {
        Alias out;
        out.sort = sort(s);
        const std::uint8_t target = s.byte();
        switch (target) {
        case 0x00:
            out.target = Alias::Target::InstanceExport;
            out.instance = s.u32();
            out.name = s.name();
            break;
        case 0x01:
            out.target = Alias::Target::CoreInstanceExport;
            out.instance = s.u32();
            out.name = s.name();
            // A core instance exports core items only, so any component-level sort is refused
            // here.
            if (out.sort.sort != Sort::Core && s.ok())
                s.fail(Kind::Malformed, "core export alias of a component sort");
            break;
        case 0x02:
            out.target = Alias::Target::Outer;
            out.outer_count = s.u32();
            out.outer_index = s.u32();
            break;
        default: s.fail(Kind::Malformed, "unknown alias target " + hex_byte(target));
        }
        return out;
    }

    // An import or export name: a form byte, the name, and for form 1 a version
    // suffix that this host does not need.
    static std::string extern_name(ByteReader& s)
    {
        const std::uint8_t form = s.byte();
        std::string name = s.name();
        // The suffix has to be consumed even though it is dropped, or the next field would be read
        // from inside it.
        if (form == 0x01)
            (void)s.name();
        else if (form != 0x00 && s.ok())
            s.fail(Kind::Malformed, "unknown name form " + hex_byte(form));
        return name;
    }

    static ExternDesc extern_desc(ByteReader& s)
    {
        ExternDesc out;
        const std::uint8_t b = s.byte();
        switch (b) {
        case 0x00:
            // The core kind takes a second byte that must say module; the index after it is a core
            // type index.
            if (s.byte() != 0x11 && s.ok())
                s.fail(Kind::Malformed, "core extern that is not a module");
            out.kind = ExternDesc::Kind::CoreModule;
            out.index = s.u32();
            break;
        case 0x01: out.kind = ExternDesc::Kind::Func; out.index = s.u32(); break;
        case 0x02: out.kind = ExternDesc::Kind::Value; s.fail(Kind::Unsupported, "value imports and exports"); break;
        case 0x03: {
            out.kind = ExternDesc::Kind::Type;
            // An equality bound carries a type index. A resource bound carries none, so `index`
            // stays 0 and means nothing while `type_eq` is false.
            const std::uint8_t bound = s.byte();
            if (bound == 0x00) {
                out.type_eq = true;
                out.index = s.u32();
            } else if (bound != 0x01 && s.ok()) {
                s.fail(Kind::Malformed, "unknown type bound " + hex_byte(bound));
            }
            break;
        }
        case 0x04: out.kind = ExternDesc::Kind::Component; out.index = s.u32(); break;
        case 0x05: out.kind = ExternDesc::Kind::Instance; out.index = s.u32(); break;
        default: s.fail(Kind::Malformed, "unknown extern kind " + hex_byte(b));
        }
        return out;
    }

    static RawValType val_type(ByteReader& s)
    {
        RawValType out;
        // One signed integer covers both forms: the byte 0x05 reads as 5, a type index, and 0x7f
        // reads as -1, a primitive. The 33rd bit leaves room for every 32-bit index to stay
        // non-negative.
        const std::int64_t v = s.s33();
        if (v >= 0) {
            out.is_index = true;
            out.index = static_cast<std::uint32_t>(v);
            if (v > 0xffffffff && s.ok())
                s.fail(Kind::Malformed, "type index too large");
            return out;
        }
        // Masking brings back the code as it was written: -1 becomes 0x7f and -13 becomes 0x73.
        const auto code = static_cast<std::uint8_t>(v & 0x7f);
        if (!primitive_code(code, out.primitive) && s.ok())
            s.fail(Kind::Malformed, "unknown value type " + hex_byte(code));
        return out;
    }

    // The TypeKind of a primitive type's code.
    static bool primitive_code(std::uint8_t code, std::uint8_t& kind)
    {
        // Codes run downwards as kinds go up: 0x7f gives 0 and 0x73 gives 12. Code 0x64 lies
        // outside that run, so its kind is set by hand; both must agree with the numbering of
        // TypeKind.
        if (code >= 0x73 && code <= 0x7f) {
            kind = static_cast<std::uint8_t>(0x7f - code);
            return true;
        }
        if (code == 0x64) {
            kind = 13;
            return true;
        }
        return false;
    }

    static std::optional<RawValType> optional_val_type(ByteReader& s)
    {
        const std::uint8_t present = s.byte();
        // A reader that has already failed also answers 0 here, so the type is then reported as
        // absent and the recorded error decides the outcome.
        if (present == 0x00)
            return std::nullopt;
        if (present != 0x01 && s.ok())
            s.fail(Kind::Malformed, "unknown option marker " + hex_byte(present));
        return val_type(s);
    }

    static std::vector<std::string> labels(ByteReader& s)
    {
        std::vector<std::string> out;
        each(s, [&] { out.push_back(s.name()); });
        return out;
    }

    // `code` is the form byte that def_type() has already consumed. Primitive codes are tried
    // first; the remaining forms use codes outside that set, so the order cannot mistake one for
    // the other.
    static RawDefValType def_val_type(ByteReader& s, std::uint8_t code)
    {
        using K = RawDefValType::Kind;
        RawDefValType out;
        std::uint8_t prim = 0;
        if (primitive_code(code, prim)) {
            out.kind = K::Primitive;
            out.primitive = prim;
            return out;
        }
        switch (code) {
        case 0x72:
            out.kind = K::Record;
            each(s, [&] {
                RawLabelled f;
                f.label = s.name();
                f.type = val_type(s);
                out.fields.push_back(std::move(f));
            });
            break;
        case 0x71:
            out.kind = K::Variant;
            each(s, [&] {
                RawLabelled c;
                c.label = s.name();
                c.type = optional_val_type(s);
                // Every case ends with a marker byte after its optional type. It must be consumed
                // even when zero, or the next label would begin on it.
                if (s.byte() != 0x00 && s.ok())
                    s.fail(Kind::Unsupported, "variant case refinements");
                out.fields.push_back(std::move(c));
            });
            break;
        case 0x70: out.kind = K::List; out.element = val_type(s); break;
        case 0x67:
            out.kind = K::FixedList;
            out.element = val_type(s);
            out.length = s.u32();
            break;
        case 0x6f:
            out.kind = K::Tuple;
            // Tuple elements share `fields` with records and have empty labels, so their order is
            // all that tells them apart.
            each(s, [&] { out.fields.push_back({std::string(), val_type(s)}); });
            break;
        case 0x6e: out.kind = K::Flags; out.labels = labels(s); break;
        case 0x6d: out.kind = K::Enum; out.labels = labels(s); break;
        case 0x6b: out.kind = K::Option; out.element = val_type(s); break;
        case 0x6a:
            out.kind = K::Result;
            // Each side has its own marker, so either may be missing: 0x01 0x7f 0x00 is an ok type
            // of primitive 0 with no error type.
            out.element = optional_val_type(s);
            out.err = optional_val_type(s);
            break;
        case 0x69: out.kind = K::Own; out.resource = s.u32(); break;
        case 0x68: out.kind = K::Borrow; out.resource = s.u32(); break;
        case 0x66: case 0x65: s.fail(Kind::Unsupported, "streams and futures"); break;
        default: s.fail(Kind::Malformed, "unknown type form " + hex_byte(code)); break;
        }
        return out;
    }

    static RawFuncType func_type(ByteReader& s)
    {
        RawFuncType out;
        each(s, [&] {
            RawLabelled p;
            p.label = s.name();
            p.type = val_type(s);
            out.params.push_back(std::move(p));
        });
        // Form 0x00 is followed by the one result type. Form 0x01 begins a list that must be
        // empty, so 0x01 0x00 means no result and leaves `result` unset.
        const std::uint8_t form = s.byte();
        if (form == 0x00) {
            out.result = val_type(s);
        } else if (form == 0x01) {
            if (s.u32() != 0 && s.ok())
                s.fail(Kind::Unsupported, "named function results");
        } else if (s.ok()) {
            s.fail(Kind::Malformed, "unknown result list form " + hex_byte(form));
        }
        return out;
    }

    // Calls def_type() one level deeper and is called by it; the depth passed between them is what
    // ends that recursion.
    static std::vector<TypeDecl> decls(ByteReader& s, unsigned depth, bool component_type)
    {
        std::vector<TypeDecl> out;
        each(s, [&] {
            TypeDecl d;
            const std::uint8_t b = s.byte();
            switch (b) {
            // The type's contents are dropped but the declaration stays in the list, so a later
            // pass can still count its place in the core type index space.
            case 0x00: d.kind = TypeDecl::Kind::CoreType; (void)core_type(s); break;
            case 0x01: d.kind = TypeDecl::Kind::Type; d.type = def_type(s, depth + 1); break;
            case 0x02: d.kind = TypeDecl::Kind::Alias; d.alias = alias(s); break;
            case 0x03:
                // Component and instance types share this reader, and imports are the one
                // declaration that only a component type may have.
                if (!component_type) {
                    s.fail(Kind::Malformed, "import declaration inside an instance type");
                    break;
                }
                d.kind = TypeDecl::Kind::Import;
                d.name = extern_name(s);
                d.desc = extern_desc(s);
                break;
            case 0x04:
                d.kind = TypeDecl::Kind::Export;
                d.name = extern_name(s);
                d.desc = extern_desc(s);
                break;
            default: s.fail(Kind::Malformed, "unknown type declaration " + hex_byte(b));
            }
            out.push_back(std::move(d));
        });
        return out;
    }

    static RawDefTypeRef def_type(ByteReader& s, unsigned depth)
    {
        // Allocated before any check, so the returned pointer is never null, not even after a
        // failure.
        auto out = std::make_shared<RawDefType>();
        if (depth > kMaxNesting) {
            s.fail(Kind::TooComplex, "types nest too deeply");
            return out;
        }
        const std::uint8_t b = s.byte();
        switch (b) {
        case 0x40: out->value = func_type(s); break;
        case 0x41: out->value = RawComponentType{decls(s, depth, true)}; break;
        case 0x42: out->value = RawInstanceType{decls(s, depth, false)}; break;
        case 0x3f: {
            // The representation byte must be the i32 code; anything else is refused as
            // unsupported rather than malformed.
            if (s.byte() != 0x7f && s.ok())
                s.fail(Kind::Unsupported, "resource representation other than i32");
            RawResourceType r;
            if (const auto present = s.byte(); present == 0x01)
                r.destructor = s.u32();
            else if (present != 0x00 && s.ok())
                s.fail(Kind::Malformed, "unknown option marker " + hex_byte(present));
            out->value = r;
            break;
        }
        case 0x43: case 0x3e: s.fail(Kind::Unsupported, "async functions and resources"); break;
        // Every other byte is the form of a value type. It is passed along because it has been
        // consumed, and def_val_type() refuses the unknown ones.
        default: out->value = def_val_type(s, b); break;
        }
        return out;
    }

    static CanonOptions canon_options(ByteReader& s)
    {
        CanonOptions out;
        // Needed because `encoding` starts as Utf8: the value alone could not tell an explicit
        // UTF-8 option from none at all, and a repeat would go unnoticed.
        bool encoding_set = false;
        each(s, [&] {
            const std::uint8_t b = s.byte();
            // An optional that is already set shows the repeat, so index 0 counts as given too.
            auto set_once = [&](std::optional<std::uint32_t>& slot) {
                if (slot)
                    s.fail(Kind::Malformed, "canonical option given twice");
                slot = s.u32();
            };
            switch (b) {
            case 0x00: case 0x01: case 0x02:
                if (encoding_set)
                    s.fail(Kind::Malformed, "string encoding given twice");
                encoding_set = true;
                // The cast relies on StringEncoding listing its values in the order of the option
                // bytes 0, 1 and 2; reordering the enum would change what is decoded.
                out.encoding = static_cast<StringEncoding>(b);
                break;
            case 0x03: set_once(out.memory); break;
            case 0x04: set_once(out.realloc); break;
            case 0x05: set_once(out.post_return); break;
            case 0x06: case 0x07: s.fail(Kind::Unsupported, "async canonical options"); break;
            default: s.fail(Kind::Malformed, "unknown canonical option " + hex_byte(b));
            }
        });
        return out;
    }

    static CanonDef canon(ByteReader& s)
    {
        CanonDef out;
        const std::uint8_t b = s.byte();
        switch (b) {
        case 0x00:
        case 0x01:
            if (s.byte() != 0x00 && s.ok())
                s.fail(Kind::Malformed, "canonical lift or lower of an unknown sort");
            out.kind = b == 0x00 ? CanonDef::Kind::Lift : CanonDef::Kind::Lower;
            out.func = s.u32();
            out.options = canon_options(s);
            // Only a lift states its function type, and it comes after the options, so it cannot
            // be read any earlier. For a lower, `type` stays 0 and has no meaning.
            if (b == 0x00)
                out.type = s.u32();
            break;
        case 0x02: out.kind = CanonDef::Kind::ResourceNew; out.type = s.u32(); break;
        case 0x03: out.kind = CanonDef::Kind::ResourceDrop; out.type = s.u32(); break;
        case 0x04: out.kind = CanonDef::Kind::ResourceRep; out.type = s.u32(); break;
        default: s.fail(Kind::Unsupported, "canonical built-in " + hex_byte(b));
        }
        return out;
    }

    static StartDef start(ByteReader& s)
    {
        StartDef out;
        out.func = s.u32();
        each(s, [&] { out.args.push_back(s.u32()); });
        // A plain number of results, not a vector, so no entries follow it.
        out.results = s.u32();
        return out;
    }

    static ImportDef import(ByteReader& s)
    {
        ImportDef out;
        out.name = extern_name(s);
        out.desc = extern_desc(s);
        return out;
    }

    static ExportDef export_def(ByteReader& s)
    {
        ExportDef out;
        out.name = extern_name(s);
        out.item = sort_index(s);
        // The ascribed type is optional and follows the item; without it `ascribed` stays empty,
        // which differs from a description full of defaults.
        const std::uint8_t present = s.byte();
        if (present == 0x01)
            out.ascribed = extern_desc(s);
        else if (present != 0x00 && s.ok())
            s.fail(Kind::Malformed, "unknown option marker " + hex_byte(present));
        return out;
    }

    // 0 for the outermost component and one more for each level in; it limits nested components
    // and is the starting depth for the types in section 7.
    unsigned depth_;
};

}  // namespace

// The base of 0 makes all error offsets and module ranges count from the start of `bytes`. The
// span is only read during the call, but the ranges in the result are of use only with that same
// buffer.
tl::expected<Component, DecodeError> decode_component(std::span<const std::uint8_t> bytes)
{
    ByteReader r(bytes, 0);
    Decoder decoder(0);
    auto out = decoder.component(r);
    // component() records an error in `r` on each path that returns nothing, and that error is
    // what the caller gets.
    if (!out)
        return tl::unexpected(r.error().value_or(DecodeError{DecodeError::Kind::Malformed, 0, "unreadable"}));
    // Moving out of the optional hands over the definitions without copying the whole vector.
    return std::move(*out);
}

}  // namespace larkspin::wasm::component
