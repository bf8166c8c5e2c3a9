// List-directed text input.
//
// In:  a text file that must exist.
// Out: values for int32, float64 and name-field targets, one read at a time. Every read starts
//      on a fresh line, takes the values it needs from there (blanks, tabs or commas between
//      values, blank lines skipped, further lines when one holds too few), and ignores the rest
//      of the line on which it finishes. Empty values (",,") leave their target unchanged, a
//      slash ends the read, r*v stands for r copies of v. Any failure ends the tool with the
//      matching diagnostic (end-of-file, syntax, input conversion). A file that starts with a
//      UTF-8 byte-order mark is refused with diagnostic 65 when it is opened. While the file is
//      open, a failed allocation is reported against it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace mesh_common {

// A text of exactly 100 characters: the leftmost 100 of a value, padded with blanks.
class NameField {
 public:
  static constexpr size_t width = 100;
  NameField() : text_(width, ' ') {}
  void assign(std::string_view value);
  const std::string& text() const { return text_; }
  // The file name it holds: leading and trailing blanks and trailing NULs dropped.
  std::filesystem::path path() const;

 private:
  std::string text_;
};

// One target of a read: a single value or a block of n values of one kind.
struct Target {
  enum class Kind { int32, float64, name };
  Kind kind;
  void* ptr;
  size_t count;

  static Target i32(int32_t& v) { return {Kind::int32, &v, 1}; }
  static Target i32s(int32_t* v, size_t n) { return {Kind::int32, v, n}; }
  static Target f64(double& v) { return {Kind::float64, &v, 1}; }
  static Target f64s(double* v, size_t n) { return {Kind::float64, v, n}; }
  static Target name(NameField& v) { return {Kind::name, &v, 1}; }
};

class TextInput {
 public:
  // Opens a text file for reading; it must exist.
  static TextInput open(const std::filesystem::path& path);
  TextInput(TextInput&&) noexcept;
  TextInput& operator=(TextInput&&) = delete;
  ~TextInput();

  // One read filling the targets in order. Returns how many values it stored (fewer than the
  // targets hold when empty values or a slash left some unchanged).
  size_t read(std::initializer_list<Target> targets);
  // Shorthands for a read of one value.
  int32_t read_int32();
  double read_float64();

  // Bytes not yet passed by the reads; a read takes at least one line, so at most
  // bytes_left() / 2 + 1 further reads can succeed.
  size_t bytes_left() const { return size_ - pos_; }
  // Upper bound on the reads still possible, for sizing a table before its values arrive.
  size_t reads_left_at_most() const { return bytes_left() / 2 + 1; }
  // 1-based line on which the last read ended.
  size_t line_of_last_read() const;
  // The text of that line, without its line end and surrounding blanks, for quoting in a
  // diagnostic.
  std::string_view text_of_last_read_line() const;
  // That line quoted for a diagnostic: line 4 reads "1,654".
  std::string quote_of_last_read_line() const;
  // Whether the last read's final value is followed at once by a comma and a digit, as a
  // number written with a decimal comma ("1,654") is.
  bool decimal_comma_after_last_read() const;
  // What a diagnostic says of a decimal comma, after the quoted line.
  static constexpr const char* decimal_comma_advice = "write decimal points; a comma separates values";

  void close();
  const std::filesystem::path& path() const { return path_; }

 private:
  struct Buffer;
  TextInput(std::unique_ptr<Buffer> buffer, std::filesystem::path path);

  std::unique_ptr<Buffer> buffer_;
  const char* data_ = nullptr;
  size_t size_ = 0;
  size_t pos_ = 0;
  size_t last_end_ = 0;  // where the last read ended (its last value or slash)
  std::filesystem::path path_;

  friend class ReadState;
};

// Converts one numeric value text by the list-directed rules. Returns false and sets `diag`
// (syntax or input conversion) when the text is not a value of that kind.
bool parse_float64(std::string_view text, double& out, int& diag);
bool parse_int32(std::string_view text, int32_t& out, int& diag);

}  // namespace mesh_common
