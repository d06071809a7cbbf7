#pragma once
// The stop that the reads of one thread give up at. A scan's worker reads a file
// through several readers (the tag library, the decoder's probe, the
// fingerprint), some of them foreign code that walks a damaged file for as long
// as it is long; a stop or a cancel of the scan cannot reach into them, but the
// reads they make can fail. The worker holds a ReadStopScope with the scan's
// token while it reads a file, and the file sources ask read_stop_requested()
// before each read.
#include <stop_token>

namespace larkspin::base {

// The text of a read that failed for the stop.
inline constexpr const char* kReadStoppedText = "the read was stopped";

// Makes `token` this thread's read stop until the scope ends, then puts back
// the one before it.
class ReadStopScope {
public:
    explicit ReadStopScope(std::stop_token token) noexcept;
    ~ReadStopScope();
    ReadStopScope(const ReadStopScope&) = delete;
    ReadStopScope& operator=(const ReadStopScope&) = delete;

private:
    std::stop_token previous_;
};

// Whether this thread's read stop has been raised; false on a thread that holds
// no scope.
bool read_stop_requested() noexcept;

}  // namespace larkspin::base
