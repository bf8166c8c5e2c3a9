// List-directed text input: one read per call, values taken from a whole-file buffer.
#include "text_input.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "diagnostics.hpp"

namespace mesh_common {

namespace {

constexpr size_t kMaxTextValue = 2049;

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
constexpr bool ends_number(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '/' || c == ')' ||
         c == '*';
}
bool ends_name(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '/' || c == '\0';
}
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Character classes for the hot loops: blanks and line ends, and the ends of a numeric value.
constexpr unsigned char kSpace = 1, kEndsNumber = 2;
constexpr auto make_char_class() {
  std::array<unsigned char, 256> t{};
  for (unsigned char c : {' ', '\t', '\r', '\n'}) t[c] |= kSpace;
  for (int c = 0; c < 256; ++c)
    if (ends_number(static_cast<char>(c))) t[c] |= kEndsNumber;
  return t;
}
constexpr std::array<unsigned char, 256> char_class = make_char_class();
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool is_exponent_letter(char c) {
  c = lower(c);
  return c == 'e' || c == 'd' || c == 'q';
}

bool equals_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Shape of a numeric text after the grammar check.
struct NumberForm {
  bool negative = false;
  bool special = false;  // Inf, Infinity or NaN
  bool is_nan = false;
  bool has_point = false;
  bool has_exponent = false;  // with a letter or a bare sign
  std::string_view int_digits, frac_digits, exp_digits;
  bool exp_negative = false;
};

bool check_number(std::string_view t, NumberForm& f) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) f.negative = t[i++] == '-';
  if (i < t.size() && (lower(t[i]) == 'i' || lower(t[i]) == 'n')) {
    std::string_view w = t.substr(i);
    if (equals_nocase(w, "inf") || equals_nocase(w, "infinity")) {
      f.special = true;
      return true;
    }
    if (equals_nocase(w, "nan")) {
      f.special = f.is_nan = true;
      return true;
    }
    return false;
  }
  size_t s = i;
  while (i < t.size() && is_digit(t[i])) ++i;
  f.int_digits = t.substr(s, i - s);
  if (i < t.size() && t[i] == '.') {
    f.has_point = true;
    s = ++i;
    while (i < t.size() && is_digit(t[i])) ++i;
    f.frac_digits = t.substr(s, i - s);
  }
  if (f.int_digits.empty() && f.frac_digits.empty()) return false;  // lone sign or point
  if (i == t.size()) return true;
  if (is_exponent_letter(t[i])) ++i;
  else if (t[i] != '+' && t[i] != '-') return false;
  f.has_exponent = true;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) f.exp_negative = t[i++] == '-';
  s = i;
  while (i < t.size() && is_digit(t[i])) ++i;
  f.exp_digits = t.substr(s, i - s);
  return !f.exp_digits.empty() && i == t.size();
}

double convert_form(const NumberForm& f, int& diag) {
  if (f.special) {
    double v = f.is_nan ? std::numeric_limits<double>::quiet_NaN()
                        : std::numeric_limits<double>::infinity();
    return f.negative ? -v : v;
  }
  std::string s;
  s.reserve(f.int_digits.size() + f.frac_digits.size() + f.exp_digits.size() + 4);
  s.append(f.int_digits.empty() ? std::string_view("0") : f.int_digits);
  if (!f.frac_digits.empty()) {
    s.push_back('.');
    s.append(f.frac_digits);
  }
  if (f.has_exponent) {
    s.push_back('e');
    if (f.exp_negative) s.push_back('-');
    s.append(f.exp_digits);
  }
  double v = 0.0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow rounds to a subnormal or zero; overflow has no float64 value.
    v = std::strtod(s.c_str(), nullptr);
    if (std::isinf(v)) {
      diag = static_cast<int>(Diag::input_conversion);
      return 0.0;
    }
  } else if (r.ec != std::errc() || r.ptr != s.data() + s.size()) {
    diag = static_cast<int>(Diag::syntax);
    return 0.0;
  }
  return f.negative ? -v : v;
}

}  // namespace

bool parse_float64(std::string_view t, double& out, int& diag) {
  // Fast path: a plain decimal form that from_chars takes whole is correct as it stands.
  if (!t.empty() && t[0] != '+') {
    double v;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size()) {
      bool plain = true;
      for (char c : t)
        if (!(is_digit(c) || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) plain = false;
      if (plain) {
        out = v;
        return true;
      }
    }
  }
  NumberForm f;
  if (!check_number(t, f)) {
    diag = static_cast<int>(Diag::syntax);
    return false;
  }
  diag = 0;
  double v = convert_form(f, diag);
  if (diag) return false;
  out = v;
  return true;
}

bool parse_int32(std::string_view t, int32_t& out, int& diag) {
  // Fast path: optional sign and decimal digits, converted exactly.
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
  if (i < t.size()) {
    size_t k = i;
    int64_t acc = 0;
    bool overflow = false;
    while (k < t.size() && is_digit(t[k])) {
      acc = acc * 10 + (t[k] - '0');
      if (acc > 2147483648LL) overflow = true, acc = 2147483648LL;
      ++k;
    }
    if (k == t.size()) {
      int64_t v = neg ? -acc : acc;
      if (overflow || v > std::numeric_limits<int32_t>::max() ||
          v < std::numeric_limits<int32_t>::min()) {
        diag = static_cast<int>(Diag::input_conversion);
        return false;
      }
      out = static_cast<int32_t>(v);
      return true;
    }
  }
  NumberForm f;
  if (!check_number(t, f)) {
    diag = static_cast<int>(Diag::syntax);
    return false;
  }
  // A sign inside the digits, an infinity or a NaN has no int32 value.
  bool letter_exponent = false;
  for (char c : t)
    if (is_exponent_letter(c)) letter_exponent = true;
  if (f.special || (f.has_exponent && !letter_exponent && !f.has_point)) {
    diag = static_cast<int>(Diag::input_conversion);
    return false;
  }
  diag = 0;
  double v = convert_form(f, diag);
  if (diag) return false;
  double tr = std::trunc(v);
  if (!(tr >= -2147483648.0 && tr <= 2147483647.0)) {
    diag = static_cast<int>(Diag::input_conversion);
    return false;
  }
  out = static_cast<int32_t>(tr);
  return true;
}

void NameField::assign(std::string_view value) {
  text_.assign(width, ' ');
  text_.replace(0, std::min(value.size(), width), value.substr(0, width));
}

std::filesystem::path NameField::path() const {
  std::string_view s = text_;
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::filesystem::path(std::string(s));
}

struct TextInput::Buffer {
  void* map = nullptr;
  size_t map_size = 0;
  std::vector<char> owned;
  ~Buffer() {
    if (map) ::munmap(map, map_size);
  }
};

TextInput TextInput::open(const std::filesystem::path& path) {
  if (path.empty()) fatal(Diag::name_error, path);
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) fatal_open(errno, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    fatal(Diag::read_error, path);
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    fatal(Diag::permission, path);
  }
  begin_reading(path);
  auto buffer = std::make_unique<Buffer>();
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    void* m = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (m != MAP_FAILED) {
      ::madvise(m, static_cast<size_t>(st.st_size), MADV_SEQUENTIAL);
      buffer->map = m;
      buffer->map_size = static_cast<size_t>(st.st_size);
    }
  }
  if (!buffer->map) {
    // A pipe or device has no size and may never end (/dev/zero): a stretch longer than any
    // value without a blank, comma, slash or line end can never be read, so it ends the read
    // at once instead of filling memory.
    char chunk[65536];
    size_t run = 0;  // characters since the last separator
    for (;;) {
      ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        fatal(Diag::read_error, path);
      }
      if (got == 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        const char c = chunk[i];
        run = (is_blank(c) || c == '\n' || c == ',' || c == '/') ? 0 : run + 1;
        if (run > kMaxTextValue) {
          ::close(fd);
          fatal(Diag::syntax, path);
        }
      }
      buffer->owned.insert(buffer->owned.end(), chunk, chunk + got);
    }
  }
  ::close(fd);
  TextInput in(std::move(buffer), path);
  // Editors on Windows may start a UTF-8 file with a byte-order mark; its three bytes would
  // become part of the file's first name or number.
  if (in.size_ >= 3 && std::memcmp(in.data_, "\xEF\xBB\xBF", 3) == 0)
    fatal_data_range(path,
                     "the file starts with a UTF-8 byte-order mark: save it without one (as plain text)");
  return in;
}

TextInput::TextInput(std::unique_ptr<Buffer> buffer, std::filesystem::path path)
    : buffer_(std::move(buffer)), path_(std::move(path)) {
  if (buffer_->map) {
    data_ = static_cast<const char*>(buffer_->map);
    size_ = buffer_->map_size;
  } else {
    data_ = buffer_->owned.data();
    size_ = buffer_->owned.size();
  }
}

TextInput::TextInput(TextInput&& o) noexcept
    : buffer_(std::move(o.buffer_)), data_(o.data_), size_(o.size_), pos_(o.pos_),
      last_end_(o.last_end_), path_(std::move(o.path_)) {
  o.data_ = nullptr;
  o.size_ = 0;
  o.pos_ = 0;
}

TextInput::~TextInput() {
  // While a failed allocation unwinds to the tool's handler, the file stays the one named.
  if (buffer_ && std::uncaught_exceptions() == 0) end_reading(path_);
}

void TextInput::close() {
  if (buffer_) end_reading(path_);
  buffer_.reset();
  data_ = nullptr;
  size_ = 0;
  pos_ = 0;
}

size_t TextInput::line_of_last_read() const {
  const size_t end = std::min(last_end_, size_);
  return 1 + static_cast<size_t>(std::count(data_, data_ + end, '\n'));
}

std::string_view TextInput::text_of_last_read_line() const {
  const size_t end = std::min(last_end_, size_);
  size_t begin = end;
  while (begin > 0 && data_[begin - 1] != '\n') --begin;
  size_t stop = end;
  while (stop < size_ && data_[stop] != '\n') ++stop;
  while (stop > begin && is_blank(data_[stop - 1])) --stop;
  while (begin < stop && is_blank(data_[begin])) ++begin;
  return std::string_view(data_ + begin, stop - begin);
}

std::string TextInput::quote_of_last_read_line() const {
  return "line " + std::to_string(line_of_last_read()) + " reads \"" + std::string(text_of_last_read_line()) + "\"";
}

bool TextInput::decimal_comma_after_last_read() const {
  return last_end_ + 1 < size_ && data_[last_end_] == ',' && is_digit(data_[last_end_ + 1]);
}

// The state of one read: walks the buffer from the start of a line and hands out values.
class ReadState {
 public:
  explicit ReadState(TextInput& in) : in_(in), d_(in.data_), n_(in.size_), p_(in.pos_) {}

  size_t run(std::initializer_list<Target> targets) {
    size_t stored = 0;
    for (const Target& t : targets) {
      for (size_t k = 0; k < t.count; ++k) {
        if (!next_value(t.kind)) {  // slash: the read ends here
          finish();
          return stored;
        }
        if (!have_value_) continue;  // empty value: target unchanged
        store(t, k);
        ++stored;
      }
    }
    finish();
    return stored;
  }

 private:
  enum class Item { value, empty, slash };

  [[noreturn]] void fail(Diag d) { fatal(d, in_.path_); }

  // Moves to the next value; returns false at a slash. Sets have_value_ and value_.
  bool next_value(Target::Kind kind) {
    if (repeat_left_ > 0) {
      --repeat_left_;
      have_value_ = repeat_has_value_;
      value_ = repeat_value_;
      return true;
    }
    for (;;) {
      while (p_ < n_ && (char_class[static_cast<unsigned char>(d_[p_])] & kSpace)) ++p_;
      if (p_ >= n_) fail(Diag::end_of_file);
      char c = d_[p_];
      if (c == ',') {
        ++p_;
        if (after_value_) {  // the separator after a value
          after_value_ = false;
          continue;
        }
        have_value_ = false;  // an empty value
        return true;
      }
      if (c == '/') return false;
      break;
    }
    // The value's text, up to its terminator; a run of digits ended by '*' is a repeat count.
    char c = d_[p_];
    if (c != '"' && c != '\'') {
      size_t s = p_;
      size_t q = p_;
      if (kind == Target::Kind::name) {
        while (q < n_ && is_digit(d_[q])) ++q;
        if (!(q > s && q < n_ && d_[q] == '*')) q = s;
      } else {
        while (q < n_ && !(char_class[static_cast<unsigned char>(d_[q])] & kEndsNumber)) ++q;
      }
      if (q > s && q < n_ && d_[q] == '*' && all_digits(s, q)) {
        start_repeat(s, q, kind);
        return true;
      }
      if (kind != Target::Kind::name) {  // the numeric value is already delimited
        if (q == s) fail(Diag::syntax);   // e.g. a ')' or '*' where a value should start
        if (q - s > kMaxTextValue) fail(Diag::syntax);
        value_ = std::string_view(d_ + s, q - s);
        p_ = q;
        have_value_ = true;
        mark_after_value();
        return true;
      }
    }
    take_value(kind);
    have_value_ = true;
    mark_after_value();
    return true;
  }

  bool all_digits(size_t s, size_t e) const {
    for (size_t i = s; i < e; ++i)
      if (!is_digit(d_[i])) return false;
    return true;
  }

  // r* followed by a separator stands for r empty values, r*v for r copies of v.
  void start_repeat(size_t s, size_t star, Target::Kind kind) {
    int64_t r = 0;
    for (size_t i = s; i < star; ++i) {
      r = r * 10 + (d_[i] - '0');
      if (r > std::numeric_limits<int32_t>::max()) fail(Diag::syntax);
    }
    if (r == 0) fail(Diag::syntax);
    p_ = star + 1;
    bool empty = p_ >= n_ || is_blank(d_[p_]) || d_[p_] == '\n' || d_[p_] == ',' || d_[p_] == '/';
    if (empty) {
      repeat_has_value_ = false;
    } else {
      take_value(kind);
      repeat_has_value_ = true;
      repeat_value_ = value_;
    }
    repeat_left_ = r - 1;
    have_value_ = repeat_has_value_;
    mark_after_value();
  }

  // After a value, blanks and one comma (on this line or a later one) are its separator.
  void mark_after_value() { after_value_ = true; }

  void take_value(Target::Kind kind) {
    char c = d_[p_];
    if (c == '"' || c == '\'') {
      quoted_.clear();
      ++p_;
      for (;;) {
        if (p_ >= n_) fail(Diag::syntax);
        char ch = d_[p_];
        if (ch == c) {
          if (p_ + 1 < n_ && d_[p_ + 1] == c) {
            quoted_.push_back(c);
            p_ += 2;
            continue;
          }
          ++p_;
          break;
        }
        if (ch == '\r' && p_ + 1 < n_ && d_[p_ + 1] == '\n') {
          ++p_;
          continue;
        }
        if (ch != '\n') quoted_.push_back(ch);
        if (quoted_.size() > kMaxTextValue) fail(Diag::syntax);
        ++p_;
      }
      if (kind != Target::Kind::name) fail(Diag::syntax);
      value_ = quoted_;
      return;
    }
    size_t s = p_;
    if (kind == Target::Kind::name) {
      while (p_ < n_ && !ends_name(d_[p_])) ++p_;
    } else {
      while (p_ < n_ && !(char_class[static_cast<unsigned char>(d_[p_])] & kEndsNumber)) ++p_;
    }
    if (p_ - s > kMaxTextValue) fail(Diag::syntax);
    value_ = std::string_view(d_ + s, p_ - s);
    if (value_.empty()) fail(Diag::syntax);  // e.g. a ')' or '*' where a value should start
  }

  void store(const Target& t, size_t k) {
    int diag = 0;
    switch (t.kind) {
      case Target::Kind::int32:
        if (!parse_int32(value_, static_cast<int32_t*>(t.ptr)[k], diag)) fail(static_cast<Diag>(diag));
        break;
      case Target::Kind::float64:
        if (!parse_float64(value_, static_cast<double*>(t.ptr)[k], diag)) fail(static_cast<Diag>(diag));
        break;
      case Target::Kind::name:
        static_cast<NameField*>(t.ptr)[k].assign(value_);
        break;
    }
  }

  // The next read starts on the line after the one on which this read ended.
  void finish() {
    in_.last_end_ = p_;
    const void* nl = p_ < n_ ? std::memchr(d_ + p_, '\n', n_ - p_) : nullptr;
    in_.pos_ = nl ? static_cast<size_t>(static_cast<const char*>(nl) - d_) + 1 : n_;
  }

  TextInput& in_;
  const char* d_;
  size_t n_;
  size_t p_;
  bool after_value_ = false;
  bool have_value_ = false;
  std::string_view value_;
  std::string quoted_;
  int64_t repeat_left_ = 0;
  bool repeat_has_value_ = false;
  std::string_view repeat_value_;
};

size_t TextInput::read(std::initializer_list<Target> targets) { return ReadState(*this).run(targets); }

int32_t TextInput::read_int32() {
  int32_t v = 0;
  read({Target::i32(v)});
  return v;
}

double TextInput::read_float64() {
  double v = 0.0;
  read({Target::f64(v)});
  return v;
}

}  // namespace mesh_common
