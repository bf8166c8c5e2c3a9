// Reading counted value tables.
#include "text_tables.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "binary_file.hpp"
#include "diagnostics.hpp"
#include "text_input.hpp"

namespace mesh_common {

namespace {

// Whether the count was written as a whole number. A table without its count line starts with
// its first value, which the count's read truncates ("0.465" gives the count 0).
bool count_is_whole(const TextInput& in, int32_t count) {
  // The count's read took only the whole number, so its line is parsed again up to the first
  // blank, tab, comma or slash. For example, a count line "3" gives 3.0 == 3 (whole), while a
  // first value "0.465" read as the count 0 gives 0.465 != 0.
  const std::string_view line = in.text_of_last_read_line();
  double value = 0.0;
  int diag = 0;
  // A token that does not parse as float64 returns true, so this check raises nothing for it.
  if (!parse_float64(line.substr(0, line.find_first_of(" \t,/")), value, diag)) return true;
  return value == count;
}

}  // namespace

std::vector<double> read_counted_values(const std::filesystem::path& path, std::string_view what) {
  TextInput in = TextInput::open(path);
  int32_t count = 0;
  in.read({Target::i32(count)});
  if (!count_is_whole(in, count))
    fatal_data_range(path, in.quote_of_last_read_line() +
                               ", which is not a count: the first line gives the number of values "
                               "that follow (is the count line missing?)");
  std::vector<double> values;
  // Capped by the reads the remaining bytes can hold, so a huge count in a short file does not
  // reserve memory by the count; for example, 20 bytes left allow at most 11 reads.
  values.reserve(std::min(count_or_zero(count), in.reads_left_at_most()));
  for (size_t k = 1; k <= count_or_zero(count); ++k) {
    double v = 0.0;
    in.read({Target::f64(v)});
    // Checked before the value is kept: "1,654" has just been stored as 1, and the ",654" left on
    // the line would otherwise be ignored.
    if (in.decimal_comma_after_last_read())
      fatal_data_range(path, in.quote_of_last_read_line() + ": " + TextInput::decimal_comma_advice);
    if (!std::isfinite(v))
      fatal_data_range(path, std::string(what) + " " + std::to_string(k) + " on line " +
                                 std::to_string(in.line_of_last_read()) + " is " + number_text(v));
    values.push_back(v);
  }
  in.close();
  return values;
}

// Opens the file again and repeats the reads from the start, so the answer does not depend on any
// earlier reader; for k = 0 it gives the count's own line.
size_t line_of_record(const std::filesystem::path& path, size_t k, size_t values_per_record) {
  TextInput in = TextInput::open(path);
  int32_t count = 0;
  in.read({Target::i32(count)});
  std::vector<double> record(values_per_record);
  // Each read fills the scratch record and takes at least one line, and the values are thrown
  // away; only the line where the k-th read ended matters.
  for (size_t read = 0; read < k; ++read) in.read({Target::f64s(record.data(), record.size())});
  const size_t line = in.line_of_last_read();
  in.close();
  return line;
}

}  // namespace mesh_common
