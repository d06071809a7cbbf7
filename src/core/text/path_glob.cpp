#include "core/text/path_glob.hpp"

#include <vector>

namespace larkspin::text {

bool path_glob_match(std::string_view pattern, std::string_view path) {
    // reach[j]: the pattern read so far can match the first j bytes of the path.
    std::vector<char> reach(path.size() + 1, 0);
    reach[0] = 1;
    std::size_t i = 0;
    while (i < pattern.size()) {
        if (pattern[i] == '*') {
            std::size_t stars = 0;
            while (i < pattern.size() && pattern[i] == '*') ++i, ++stars;
            const bool crosses = stars >= 2;
            // A star extends every reached prefix over bytes it may take.
            for (std::size_t j = 1; j <= path.size(); ++j)
                if (!reach[j] && reach[j - 1] && (crosses || path[j - 1] != '/')) reach[j] = 1;
            continue;
        }
        const char want = pattern[i++];
        for (std::size_t j = path.size(); j > 0; --j) reach[j] = reach[j - 1] && path[j - 1] == want;
        reach[0] = 0;
    }
    return reach[path.size()] != 0;
}

}  // namespace larkspin::text
