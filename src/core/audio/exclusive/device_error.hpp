#pragma once
// A device layer's failure in the terms exclusive output decides on: the text
// shown and the refusal it stands for. Each device layer maps its own error
// numbers onto a refusal where the failure happens, so nothing above it reads
// the text or knows a platform's numbers.
#include <cstdint>
#include <string>

namespace larkspin::exclusive {

// The numbering is the stored code; a lower code outranks a higher one.
enum class ExclusiveRefusal : std::uint8_t { Busy = 0, NotAllowed = 1, Format = 2, Unknown = 3 };

struct DeviceError {
    std::string text;
    // In use, exclusive use barred, shape not taken; Unknown for every other failure.
    ExclusiveRefusal refusal = ExclusiveRefusal::Unknown;
};

}  // namespace larkspin::exclusive
