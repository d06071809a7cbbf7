#include "app/mpd/protocol/tokenize.hpp"

#include "core/text/unicode_space.hpp"

namespace larkspin::mpd::protocol {

namespace {

// Reads the quoted token whose opening quote is at `at`; returns the index after
// its closing quote (or the line's end).
std::size_t read_quoted_token(std::string_view line, std::size_t at, std::string& token) {
    std::size_t i = at + 1;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') return i + 1;
        if (c == '\\') {
            // Copy the whole escaped character, which may take several bytes.
            ++i;
            if (i >= line.size()) break;
            std::size_t end = i + 1;
            while (end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) ++end;
            token.append(line.substr(i, end - i));
            i = end;
            continue;
        }
        token += c;
        ++i;
    }
    return line.size();
}

}  // namespace

std::vector<std::string> tokenize(std::string_view line) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (true) {
        while (const std::size_t n = text::white_space_length_at(line, i)) i += n;
        if (i >= line.size()) break;
        std::string token;
        if (line[i] == '"') {
            i = read_quoted_token(line, i, token);
        } else {
            const std::size_t start = i;
            while (i < line.size() && text::white_space_length_at(line, i) == 0) {
                // Step over whole characters so a multi-byte one is never split.
                ++i;
                while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) ++i;
            }
            token.assign(line.substr(start, i - start));
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

}  // namespace larkspin::mpd::protocol
