// Small text tables written by the outside driver: a count, then one value per line.
//
// conductivity_table: nreg, then sigma_1 .. sigma_nreg (float64), one read each.
// The table grows as its values arrive (a count larger than the file can hold ends the tool
// with the end-of-file diagnostic once the values run out, without memory sized by the count).
// A value that is not finite ends the tool with diagnostic 65 naming the value and its line, and
// so does a value followed at once by a comma and a digit: a number written with a decimal comma
// ("1,654") would otherwise be read as its whole part. A count that is not a whole number (a
// table without its count line, whose first value "0.465" would be read as the count 0) ends
// the tool with diagnostic 65 quoting the count's line.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace mesh_common {

// A count on the first line, then that many finite float64 values, one read (line) each;
// `what` names a value in a diagnostic ("conductivity 3 on line 4 is NaN").
std::vector<double> read_counted_values(const std::filesystem::path& path, std::string_view what);

// The 1-based line on which record k (1-based) of a counted table ends, each record being one
// read of `values_per_record` numbers after the count: the line a diagnostic names.
size_t line_of_record(const std::filesystem::path& path, size_t k, size_t values_per_record);

inline std::vector<double> read_conductivity_table(const std::filesystem::path& path) {
  return read_counted_values(path, "conductivity");
}

}  // namespace mesh_common
