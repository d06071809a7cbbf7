/*
 * Hands profile-name trimming to canonical::trim and adds no rule of its own.
 */
#include "app/profiles/name_trim.hpp"

#include "core/canonical/names.hpp"

namespace larkspin::profiles {

std::string_view trim_white_space(std::string_view text) { return canonical::trim(text); }

}  // namespace larkspin::profiles
