// Reading counted value tables.
#include "text_tables.hpp"

#include "binary_file.hpp"
#include "text_input.hpp"

namespace mesh_common {

std::vector<double> read_counted_values(const std::filesystem::path& path) {
  TextInput in = TextInput::open(path);
  int32_t count = 0;
  in.read({Target::i32(count)});
  std::vector<double> values(count_or_zero(count), 0.0);
  for (double& v : values) in.read({Target::f64(v)});
  in.close();
  return values;
}

}  // namespace mesh_common
