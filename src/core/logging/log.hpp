#pragma once
// Structured log records: a level, a target (the module path of the code that
// logs, "larkspin_lib::paths"), a message and named fields.
//
//   log::warn("larkspin_lib::paths", "bundled plugins resource dir not found", {{"path", dir.string()}});
//
// A record is written as one line: time, level, target, message, then the fields
// as key=value (text values quoted when they hold spaces, quotes or are empty).
// Records go to the console and the daily log files once logging_init has run;
// before that they are discarded. Any thread may log; logging never waits for file
// I/O (the file writer has its own thread and drops records when its queue is
// full). Never log from the audio callback.
//
// The filter decides per target: see logging/filter.hpp for the directive syntax
// and the default directives.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace larkspin::log {

enum class Level : std::uint8_t { Trace = 0, Debug, Info, Warn, Error, Off };

// Targets whose default level is raised above info.
namespace target {
inline constexpr std::string_view kSqlite = "larkspin::db";              // the SQLite access layer
inline constexpr std::string_view kMp4Reader = "larkspin::formats::mp4";  // the MP4 container reader
inline constexpr std::string_view kTagReader = "larkspin::tags";          // the tag reader
}  // namespace target

// One named field; the value is kept as text.
struct Field {
    std::string_view key;
    std::string value;
    bool text = false;  // a text value, quoted in the line when needed

    Field(std::string_view k, std::string_view v) : key(k), value(v), text(true) {}
    Field(std::string_view k, const char* v) : key(k), value(v), text(true) {}
    Field(std::string_view k, const std::string& v) : key(k), value(v), text(true) {}
    Field(std::string_view k, bool v) : key(k), value(v ? "true" : "false") {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    Field(std::string_view k, I v) : key(k), value(std::to_string(v)) {}
    Field(std::string_view k, double v);
};

// Whether a record of this level and target would be kept. Cheap; lets callers
// skip building expensive fields.
bool enabled(Level level, std::string_view target) noexcept;

// Writes one record when the filter keeps it.
void write(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields = {});

inline void trace(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Trace, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Debug, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Info, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Warn, target, message, fields);
}
inline void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    write(Level::Error, target, message, fields);
}

// The text after the level in a written line: "target: message k=v k2=\"a b\"".
std::string format_record(std::string_view target, std::string_view message, std::initializer_list<Field> fields);

}  // namespace larkspin::log
