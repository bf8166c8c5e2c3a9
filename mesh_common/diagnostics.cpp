// Fatal diagnostics: formatting, cleanup of unfinished outputs, exit status.
#include "diagnostics.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <iterator>
#include <new>
#include <stdexcept>

namespace mesh_common {
namespace {

std::string& name_storage() {
  // The default tag stays until run_tool sets the tool's name.
  static std::string name = "tool";
  return name;
}

// The input being read, if any (empty otherwise).
std::filesystem::path& reading_storage() {
  static std::filesystem::path file;
  return file;
}

// Exit status of every fatal diagnostic; 0 for the diagnostic's own number.
int& exit_status_storage() {
  static int status = 0;
  return status;
}

// The map is keyed by increasing handle, so its last entry is always the newest hook.
std::map<int, std::function<void()>>& cleanups() {
  static std::map<int, std::function<void()>> hooks;
  return hooks;
}

void run_cleanups() {
  auto& hooks = cleanups();
  while (!hooks.empty()) {
    // Each hook is moved out and erased before it runs, so a hook that itself ends in a fatal
    // diagnostic is not run again, and the others still run newest first.
    auto it = std::prev(hooks.end());
    auto fn = std::move(it->second);
    hooks.erase(it);
    fn();
  }
}

std::string absolute_text(const std::filesystem::path& file) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(file, ec);
  // If the absolute path cannot be formed, the name is shown as given.
  return ec ? file.string() : abs.lexically_normal().string();
}

[[noreturn]] void emit(Diag d, const std::string& message) {
  // Standard output is flushed first so that earlier progress lines come before the diagnostic.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: severe (%d): %s\r\n", name_storage().c_str(), static_cast<int>(d),
               message.c_str());
  std::fflush(stderr);
  run_cleanups();
  // _Exit runs no destructors or atexit handlers, so unfinished outputs are left to the hooks run
  // just before; the status is the diagnostic's number unless set_fatal_exit_status chose one.
  std::_Exit(exit_status_storage() != 0 ? exit_status_storage() : static_cast<int>(d));
}

std::string with_unit_and_file(Diag d, const std::filesystem::path& file) {
  std::string text(diag_text(d));
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // %d always becomes unit 1 and %s the file's absolute path; e.g. "file not found, unit %d,
    // file %s" becomes "file not found, unit 1, file <absolute path>".
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
      out += '1';
      ++i;
    } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      out += absolute_text(file);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string_view diag_text(Diag d) {
  switch (d) {
    case Diag::permission: return "permission to access file denied, unit %d, file %s";
    case Diag::end_of_file: return "end-of-file during read, unit %d, file %s";
    case Diag::file_not_found: return "file not found, unit %d, file %s";
    case Diag::open_failure: return "open failure, unit %d, file %s";
    case Diag::write_error: return "error during write, unit %d, file %s";
    case Diag::read_error: return "error during read, unit %d, file %s";
    case Diag::out_of_memory: return "insufficient virtual memory";
    case Diag::no_device: return "no such device, unit %d, file %s";
    case Diag::name_error: return "file name specification error, unit %d, file %s";
    case Diag::syntax: return "list-directed I/O syntax error, unit %d, file %s";
    case Diag::input_conversion: return "input conversion error, unit %d, file %s";
    case Diag::data_out_of_range: return "data out of range, unit %d, file %s";
    case Diag::no_current: return "no current through electrodes 1 and 2, unit %d, file %s";
  }
  // Reached only for a value outside the listed enumerators.
  return "unknown error, unit %d, file %s";
}

void fatal(Diag d, const std::filesystem::path& file) { emit(d, with_unit_and_file(d, file)); }

void fatal(Diag d, const std::filesystem::path& file, std::string_view detail) {
  emit(d, with_unit_and_file(d, file) + "; " + std::string(detail));
}

void fatal_data_range(const std::filesystem::path& file, std::string_view detail) {
  fatal(Diag::data_out_of_range, file, detail);
}

void fatal_out_of_memory() {
  const std::filesystem::path& file = reading_storage();
  std::string text(diag_text(Diag::out_of_memory));
  // The out-of-memory text has no placeholders, so the file is appended here, and only while
  // begin_reading has marked an input.
  if (!file.empty()) text += ", unit 1, file " + absolute_text(file);
  emit(Diag::out_of_memory, text);
}

void begin_reading(const std::filesystem::path& file) { reading_storage() = file; }

void end_reading(const std::filesystem::path& file) {
  // The mark is cleared only if the same file still holds it, so ending one input does not unmark
  // another.
  if (reading_storage() == file) reading_storage().clear();
}

std::string numbered_range(int64_t count, std::string_view singular, std::string_view plural,
                           std::string_view none) {
  if (count < 1) return std::string(none);
  if (count == 1) return "the only " + std::string(singular) + " is 1";
  return std::string(plural) + " are 1.." + std::to_string(count);
}

std::string number_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Inf" : "Inf";
  char buf[32];
  // to_chars with no format gives the shortest text that reads back to the same double; 32
  // characters are enough for any such text.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string counted(int64_t count, std::string_view singular, std::string_view plural) {
  if (count == 1) return "1 " + std::string(singular);
  if (count == 0) return "no " + std::string(plural);
  if (count < 0) return "no " + std::string(plural) + " (a count of " + std::to_string(count) + ")";
  return std::to_string(count) + " " + std::string(plural);
}

void fatal_open(int err, const std::filesystem::path& file) {
  // Every branch ends the process, since fatal and fatal_out_of_memory never return, so no case
  // falls through to the next.
  switch (err) {
    case ENOENT:
    case ENOTDIR: fatal(Diag::file_not_found, file);
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: fatal(Diag::permission, file);
    case ENODEV:
    case ENXIO: fatal(Diag::no_device, file);
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: fatal(Diag::name_error, file);
    // ENOMEM becomes diagnostic 41, naming the input only if begin_reading marked one.
    case ENOMEM: fatal_out_of_memory();
    default: fatal(Diag::open_failure, file);
  }
}

void use_large_pages();

int run_tool(const char* name, const std::function<void()>& body) {
  use_large_pages();
  name_storage() = name;
  try {
    body();
  } catch (const std::bad_alloc&) {
    fatal_out_of_memory();
  } catch (const std::length_error&) {
    fatal_out_of_memory();
  }
  std::fflush(stdout);
  // Fatal diagnostics leave through _Exit and never reach this point.
  return 0;
}

const std::string& tool_name() { return name_storage(); }

void set_fatal_exit_status(int status) { exit_status_storage() = status; }

int add_fatal_cleanup(std::function<void()> fn) {
  // Handles start at 1 and are never reused, so removing one never drops a newer hook.
  static int next = 0;
  cleanups()[++next] = std::move(fn);
  return next;
}

// Removing a handle that was already run or removed has no effect, since erasing a missing key
// does nothing.
void remove_fatal_cleanup(int handle) { cleanups().erase(handle); }

}  // namespace mesh_common
