// Fatal diagnostics of the console tools.
//
// In:  the tool's name (set once by run_tool), a diagnostic number and the file concerned.
// Out: one line "<tool>: severe (<n>): <text>\r\n" on standard error, removal of any
//      unfinished output, and process exit with <n> as status. Nothing returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace mesh_common {

// Diagnostic numbers; each is also the exit status.
enum class Diag : int {
  permission = 9,
  end_of_file = 24,
  file_not_found = 29,
  open_failure = 30,
  write_error = 38,
  read_error = 39,
  out_of_memory = 41,
  no_device = 42,
  name_error = 43,
  syntax = 59,
  input_conversion = 64,
  data_out_of_range = 65,
  no_current = 66,
};

// The fixed text of a diagnostic, with %d (unit) and %s (file) still in it.
std::string_view diag_text(Diag d);

// Ends the tool with diagnostic d about file `file` (shown with its absolute path).
[[noreturn]] void fatal(Diag d, const std::filesystem::path& file);

// Diagnostic d followed by "; <detail>", e.g. "no current through electrodes 1 and 2, unit 1,
// file <path>; <detail>".
[[noreturn]] void fatal(Diag d, const std::filesystem::path& file, std::string_view detail);

// Diagnostic 65: "data out of range, unit 1, file <path>; <detail>".
[[noreturn]] void fatal_data_range(const std::filesystem::path& file, std::string_view detail);

// Diagnostic 41: "insufficient virtual memory", followed by ", unit 1, file <path>" while an
// input is being read (see begin_reading).
[[noreturn]] void fatal_out_of_memory();

// Marks `file` as the input being read until end_reading(file), so that an allocation failing
// meanwhile is reported against it. Inputs are read one at a time.
void begin_reading(const std::filesystem::path& file);
void end_reading(const std::filesystem::path& file);

// Plain-English range of 1-based numbers for a detail text: "nodes are 1..8", "the only node
// is 1", or `none` (e.g. "the mesh has no nodes") when count is below 1.
std::string numbered_range(int64_t count, std::string_view singular, std::string_view plural,
                           std::string_view none);
// A float64 for a detail text: "NaN", "Inf", "-Inf", or the shortest text that reads back.
std::string number_text(double v);
// "1 electrode", "3 electrodes", "no electrodes", "no electrodes (a count of -3)".
std::string counted(int64_t count, std::string_view singular, std::string_view plural);

// Diagnostic for a failed open, chosen from the system's errno.
[[noreturn]] void fatal_open(int err, const std::filesystem::path& file);

// Runs a tool's body under its name: sets the tag of diagnostic lines and turns a failed
// allocation into diagnostic 41. Returns the exit status (0 when body returns).
int run_tool(const char* tool_name, const std::function<void()>& body);

// Name used as the tag of diagnostic lines.
const std::string& tool_name();

// A program other than the tools that reads their files with this layer (the example driver)
// ends every fatal diagnostic with its own exit status instead of the diagnostic's number.
void set_fatal_exit_status(int status);

// Cleanup hooks: called (newest first) before a fatal diagnostic ends the process,
// e.g. to remove an unfinished temporary output. Returns a handle for removal.
int add_fatal_cleanup(std::function<void()> fn);
void remove_fatal_cleanup(int handle);

}  // namespace mesh_common
