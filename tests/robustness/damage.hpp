// One kind of damage applied to one file's bytes, its position drawn from a seeded generator
// and its value taken from a fixed list of hostile values.
//
// In:  the kind, the file's format and bytes, the value slot (index into the kind's list of
//      values, taken modulo its length) and a seed for positions.
// Out: the damaged bytes (or the request to replace the file by a link to /dev/zero) and a
//      sentence saying exactly what was changed, for reproducing a case by hand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file_layout.hpp"

namespace robustness {

enum class Damage {
  count,       // an int32 count set to a huge, negative, zero or off-by-one value
  index,       // an element of an int32 array set to 0, -1, a huge value, ...
  real,        // an element of a float64 array set to NaN, +-Inf, 0 or 1e300
  count_line,  // a text count line of an MSH file replaced
  token,       // a text token replaced by 0, -1, 2147483647, nan, ",,", "/", garbage, ...
  drop_token,  // a text token removed
  drop_line,   // a line removed
  dup_line,    // a line written twice
  truncate,    // the file cut short at a random byte
  flip,        // up to eight random bytes changed
  append,      // random bytes added at the end
  empty,       // the file emptied
  dev_zero,    // the file replaced by a link to /dev/zero (endless zero bytes)
};

std::string_view damage_name(Damage d);

// The kinds that make sense for a format.
std::vector<Damage> damages_for(Format f);

struct Damaged {
  std::vector<char> bytes;
  bool dev_zero = false;
  std::string what;
};

Damaged apply_damage(Damage d, Format f, const std::vector<char>& bytes, int32_t mesh_nodes,
                     unsigned slot, uint64_t seed);

}  // namespace robustness
