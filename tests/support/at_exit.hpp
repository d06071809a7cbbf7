#pragma once
// Work that must still be done when the process exits while its owner lives:
// gtest's death tests run a test again from its start in a child process and
// the child ends with exit() before any destructor of the test's frames or any
// tear-down, so a folder, a server or a daemon that the test's set-up made in
// the child would outlive it. An AtExit runs its work then, in the process that
// made it only (a forked child inherits its parent's list), the newest first as
// destructors would; destroying the AtExit drops the work undone.
#include <functional>

namespace larkspin::test {

class AtExit {
public:
    AtExit() = default;
    explicit AtExit(std::function<void()> work);
    ~AtExit();
    AtExit(AtExit&& other) = delete;
    AtExit& operator=(AtExit&& other) = delete;
    AtExit(const AtExit&) = delete;
    AtExit& operator=(const AtExit&) = delete;
};

}  // namespace larkspin::test
