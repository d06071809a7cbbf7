#pragma once
// Musical keys from analysis texts (letter names, Camelot and Open Key wheel
// codes) and their compatibility on the circle of fifths. Pure functions.
#include <cstdint>
#include <optional>
#include <string_view>

namespace larkspin::harmonic {

struct MusicalKey {
    bool minor = false;
    std::uint8_t pitch_class = 0;  // 0 = C, 1 = C sharp, … 11 = B
    bool operator==(const MusicalKey&) const = default;
};

// "C", "F#m", "B♭ minor", "a-moll", "Eb Major", "8A", "12b", "1d", "12m"; none
// for anything else.
std::optional<MusicalKey> parse_key(std::string_view text);

// The same key, its relative major/minor, or a neighbour of the same mode on the
// Camelot wheel.
bool keys_compatible(MusicalKey a, MusicalKey b);

// The key's number on the Camelot wheel, 1 to 12 (C major and A minor are 8).
int camelot_number(MusicalKey key);

}  // namespace larkspin::harmonic
