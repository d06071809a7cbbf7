#pragma once
// A JSON array read while it arrives: the bytes are fed in pieces as they come
// off the network, and each element is handed on as soon as it is complete, so
// a listing of any length is read holding one element at a time, never the
// whole text or a tree of it. The elements themselves are read by the record
// reader (codec.hpp); failure places count in the whole text.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/wire/codec.hpp"

namespace larkspin::wire {

// Splits the array's text into its elements. One thread.
class JsonArrayStream {
public:
    // Each element's text, white space around it included, with the line and
    // column where that text begins; answering false stops the reading.
    using OnElement = std::function<bool(std::string_view text, std::size_t line, std::size_t column)>;

    explicit JsonArrayStream(OnElement on_element) : on_element_(std::move(on_element)) {}
    JsonArrayStream(const JsonArrayStream&) = delete;
    JsonArrayStream& operator=(const JsonArrayStream&) = delete;

    // The next bytes of the text. Fails with the first fault of the array's own
    // syntax ("expected `[`", "trailing comma", "trailing characters", each with
    // its place); once failed or stopped, further bytes are ignored.
    tl::expected<void, std::string> feed(std::string_view bytes);
    // The end of the text: fails unless the array was closed.
    tl::expected<void, std::string> finish();

    bool stopped() const noexcept { return state_ == State::Stopped; }

private:
    enum class State : unsigned char { BeforeArray, InElement, AfterArray, Stopped, Failed };

    tl::expected<void, std::string> fail(std::string message);
    // The element gathered so far ends at a ',' (`closing` false) or the ']'.
    tl::expected<void, std::string> end_element(bool closing);
    void advance_place(char c) noexcept;

    OnElement on_element_;
    State state_ = State::BeforeArray;
    std::string element_;
    std::size_t element_line_ = 1;
    std::size_t element_column_ = 1;
    bool first_ = true;
    int depth_ = 0;
    bool in_string_ = false;
    bool escaped_ = false;
    std::size_t line_ = 1;
    std::size_t column_ = 0;  // of the byte read last
};

// A streamed array of records of type T, each read with the record reader's
// rules (missing members, types, nesting) as one element of the array.
template <class T>
class RecordArrayStream {
public:
    // Each record in array order; answering false stops the reading.
    using OnRecord = std::function<bool(T&&)>;

    explicit RecordArrayStream(OnRecord on_record)
        : on_record_(std::move(on_record)),
          splitter_([this](std::string_view text, std::size_t line, std::size_t column) {
              return decode(text, line, column);
          })
    {
    }
    RecordArrayStream(const RecordArrayStream&) = delete;
    RecordArrayStream& operator=(const RecordArrayStream&) = delete;

    // Fails with the array's or a record's reading failure, text and place.
    tl::expected<void, std::string> feed(std::string_view bytes)
    {
        auto fed = splitter_.feed(bytes);
        if (!error_.empty())
            return tl::unexpected(error_);
        return fed;
    }
    tl::expected<void, std::string> finish()
    {
        if (!error_.empty())
            return tl::unexpected(error_);
        return splitter_.finish();
    }
    // True once the callback said stop (not after a failure).
    bool stopped() const noexcept { return splitter_.stopped() && error_.empty(); }

private:
    bool decode(std::string_view text, std::size_t line, std::size_t column)
    {
        JsonReader reader(text);
        reader.set_origin(line, column);
        reader.set_depth(1);  // inside the array
        T value{};
        if (!read_value(reader, value) || !reader.finish()) {
            error_ = reader.error_message(true);
            return false;
        }
        return on_record_(std::move(value));
    }

    OnRecord on_record_;
    std::string error_;
    JsonArrayStream splitter_;
};

}  // namespace larkspin::wire
