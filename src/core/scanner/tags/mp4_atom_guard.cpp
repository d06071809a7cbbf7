#include "core/scanner/tags/mp4_atom_guard.hpp"

#include <array>
#include <limits>
#include <string_view>
#include <vector>

#include <taglib/tbytevector.h>
#include <taglib/tfilestream.h>

namespace larkspin::scanner::tags {
namespace {

// The atoms TagLib reads the children of, with its two special cases: "meta"
// may or may not carry a version and flags before its children, and "stsd" has
// eight bytes before its entries.
constexpr std::array<std::string_view, 11> kGuardContainers{"moov", "udta", "mdia", "meta", "ilst", "stbl",
                                                            "minf", "moof", "traf", "trak", "stsd"};
constexpr std::array<std::string_view, 5> kGuardMetaChildren{"hdlr", "ilst", "mhdr", "ctry", "lang"};

struct GuardAtom {
    std::string name;
    long long end = 0;       // where the next atom begins
    long long children = 0;  // where its first child begins, for a container
    bool container = false;
};

bool guard_in(std::string_view name, const auto& list) {
    for (const auto entry : list) {
        if (entry == name) return true;
    }
    return false;
}

long long guard_add(long long at, long long length) {
    return at > std::numeric_limits<long long>::max() - length ? std::numeric_limits<long long>::max() : at + length;
}

std::string guard_name(const TagLib::ByteVector& bytes, unsigned at) {
    return std::string(bytes.data() + at, 4);
}

// The atom at `at` as TagLib reads its header; none where TagLib stops reading
// (a short header, a size below 8 or beyond its 64-bit range).
std::optional<GuardAtom> guard_read(TagLib::IOStream& stream, long long at, long long file_length) {
    stream.seek(static_cast<long>(at), TagLib::IOStream::Beginning);
    const TagLib::ByteVector header = stream.readBlock(8);
    if (header.size() != 8) return std::nullopt;
    long long length = header.toUInt(0U, true);
    long long body = guard_add(at, 8);
    if (length == 0) {
        length = file_length - at;
    } else if (length == 1) {
        const TagLib::ByteVector wide = stream.readBlock(8);
        if (wide.size() != 8) return std::nullopt;
        length = wide.toLongLong(true);
        body = guard_add(at, 16);
    }
    if (length < 8) return std::nullopt;
    GuardAtom atom{guard_name(header, 4), guard_add(at, length), body, false};
    atom.container = guard_in(atom.name, kGuardContainers);
    if (atom.name == "stsd") atom.children = guard_add(body, 8);
    if (atom.name == "meta") {
        stream.seek(static_cast<long>(body), TagLib::IOStream::Beginning);
        const TagLib::ByteVector next = stream.readBlock(8);
        const bool full_atom = next.size() != 8 || !guard_in(guard_name(next, 4), kGuardMetaChildren);
        atom.children = guard_add(body, full_atom ? 4 : 0);
    }
    return atom;
}

}  // namespace

std::optional<std::string> mp4_atoms_refusal(TagLib::IOStream& stream) {
    const long long length = stream.length();
    std::vector<long long> open;  // the ends of the containers being read, innermost last
    std::size_t atoms = 0;
    long long at = 0;
    while (true) {
        while (!open.empty() && at >= open.back()) open.pop_back();
        if (open.empty() && guard_add(at, 8) > length) break;
        const auto atom = guard_read(stream, at, length);
        if (!atom) break;
        if (++atoms > kMp4MaxAtoms)
            return "the file holds more than " + std::to_string(kMp4MaxAtoms) + " MP4 atoms";
        if (!atom->container) {
            at = atom->end;
            continue;
        }
        if (open.size() + 1 > kMp4MaxAtomDepth)
            return "the file's MP4 atoms are nested more than " + std::to_string(kMp4MaxAtomDepth) + " deep";
        open.push_back(atom->end);
        at = atom->children;
    }
    return std::nullopt;
}

std::optional<std::string> mp4_atoms_refusal(const std::filesystem::path& path) {
    TagLib::FileStream stream(path.c_str(), true);
    if (!stream.isOpen()) return std::nullopt;
    return mp4_atoms_refusal(stream);
}

}  // namespace larkspin::scanner::tags
