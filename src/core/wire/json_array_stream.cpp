/*
 * Cuts the text of a JSON array into elements with a state machine that looks at one byte at a
 * time. feed() tracks strings, escapes and nesting just closely enough to know which commas and
 * brackets belong to the outer array. At such a byte it completes element_ and calls
 * end_element(), which passes the text to the callback and picks the next state. Since state lives
 * in the object, a piece may end in the middle of a string or an escape. Call finish() after the
 * last piece, because only then does a missing `]` show.
 */
#include "core/wire/json_array_stream.hpp"

namespace larkspin::wire {
namespace {

bool is_json_space(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

bool all_space(std::string_view text) noexcept {
    for (char c : text)
        if (!is_json_space(c)) return false;
    return true;
}

}  // namespace

// Must run before a byte is examined, so that fail() names the byte at fault. A newline itself
// gets column 0 of the new line, which makes the byte after it column 1.
void JsonArrayStream::advance_place(char c) noexcept {
    if (c == '\n') {
        ++line_;
        column_ = 0;
    } else {
        ++column_;
    }
}

tl::expected<void, std::string> JsonArrayStream::fail(std::string message) {
    state_ = State::Failed;
    element_.clear();
    return tl::unexpected(message + " at line " + std::to_string(line_) + " column " + std::to_string(column_));
}

// An element of nothing but white space is allowed in one case, the empty array: `[ ]` closes with
// first_ still true. `[1,]` gives "trailing comma", and `[,1]` gives "expected value".
tl::expected<void, std::string> JsonArrayStream::end_element(bool closing) {
    if (all_space(element_)) {
        if (closing && first_) {
            state_ = State::AfterArray;
            return {};
        }
        return fail(closing ? "trailing comma" : "expected value");
    }
    first_ = false;
    // The callback gets a view of element_, which is cleared right afterwards, so it has to copy
    // any text it wants to keep.
    const bool go_on = on_element_(element_, element_line_, element_column_);
    element_.clear();
    if (!go_on) {
        state_ = State::Stopped;
        return {};
    }
    state_ = closing ? State::AfterArray : State::InElement;
    element_line_ = line_;
    // The next element begins just after the separator: in `[1,2]` the comma is column 3, so the
    // second element is placed at column 4.
    element_column_ = column_ + 1;
    return {};
}

tl::expected<void, std::string> JsonArrayStream::feed(std::string_view bytes) {
    // Starts at 0 because an element left open by the previous piece goes on at the first byte of
    // this one. Fed as `[1,2` and `3]`, the tail "2" is saved, "3" is appended to it, and the
    // callback gets "23".
    std::size_t from = 0;  // where the unsaved part of the current element begins
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (state_ == State::Stopped || state_ == State::Failed) return {};
        const char c = bytes[i];
        advance_place(c);
        switch (state_) {
            case State::BeforeArray:
                if (is_json_space(c)) break;
                if (c != '[') return fail("expected `[`");
                state_ = State::InElement;
                element_line_ = line_;
                element_column_ = column_ + 1;
                from = i + 1;
                break;
            case State::AfterArray:
                if (!is_json_space(c)) return fail("trailing characters");
                break;
            case State::InElement:
                if (in_string_) {
                    if (escaped_) escaped_ = false;
                    else if (c == '\\') escaped_ = true;
                    else if (c == '"') in_string_ = false;
                    break;
                }
                if (c == '"') {
                    in_string_ = true;
                } else if (c == '[' || c == '{') {
                    ++depth_;
                } else if ((c == ']' || c == '}') && depth_ > 0) {
                    // Both kinds of bracket share one counter, so their pairing is not compared
                    // here.
                    --depth_;
                } else if (depth_ == 0 && (c == ',' || c == ']')) {
                    element_.append(bytes.substr(from, i - from));
                    from = i + 1;
                    if (auto ended = end_element(c == ']'); !ended) return ended;
                } else if (depth_ == 0 && c == '}') {
                    return fail("expected `,` or `]`");
                }
                break;
            case State::Stopped:
            case State::Failed: return {};
        }
    }
    // Saves the open element's tail, since the caller's bytes are not kept between calls.
    if (state_ == State::InElement) element_.append(bytes.substr(from));
    return {};
}

tl::expected<void, std::string> JsonArrayStream::finish() {
    switch (state_) {
        case State::AfterArray:
        case State::Stopped: return {};
        case State::BeforeArray: return fail("EOF while parsing a value");
        case State::InElement: return fail("EOF while parsing a list");
        case State::Failed: break;
    }
    return tl::unexpected(std::string("the array could not be read"));
}

}  // namespace larkspin::wire
