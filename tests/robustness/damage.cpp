// Damage kinds and their hostile values.
#include "damage.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

namespace robustness {

// Short labels for the Damage kinds, used to name cases; "?" is returned only for a value that
// matches no enumerator.
std::string_view damage_name(Damage d) {
  switch (d) {
    case Damage::count: return "count";
    case Damage::index: return "index";
    case Damage::real: return "real";
    case Damage::count_line: return "cntline";
    case Damage::token: return "token";
    case Damage::drop_token: return "droptok";
    case Damage::drop_line: return "dropline";
    case Damage::dup_line: return "dupline";
    case Damage::truncate: return "trunc";
    case Damage::flip: return "flip";
    case Damage::append: return "append";
    case Damage::empty: return "empty";
    case Damage::dev_zero: return "devzero";
  }
  return "?";
}

// Every list ends with truncate, flip, append, empty and dev_zero; text gets token and line
// damage, msh also gets count-line damage, and formats not listed get count, index and real.
std::vector<Damage> damages_for(Format f) {
  using enum Damage;
  switch (f) {
    case Format::text: return {token, drop_token, drop_line, dup_line, truncate, flip, append, empty, dev_zero};
    case Format::reals: return {real, truncate, flip, append, empty, dev_zero};
    case Format::pattern:
    case Format::connectivity: return {count, index, truncate, flip, append, empty, dev_zero};
    case Format::msh: return {count_line, count, index, real, truncate, flip, append, empty, dev_zero};
    default: return {count, index, real, truncate, flip, append, empty, dev_zero};
  }
}

namespace {

constexpr int32_t i32_max = std::numeric_limits<int32_t>::max();
constexpr int32_t i32_min = std::numeric_limits<int32_t>::min();

class Draw {
 public:
  explicit Draw(uint64_t seed) : rng_(seed) {}
  // Returns 0 when n is 0; otherwise the modulo gives a value in [0, n).
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng_() % n); }

 private:
  std::mt19937_64 rng_;
};

// Writes in host byte order at a byte offset; the caller must keep at + 4, or at + 8 below, within
// b.
void put_i32(std::vector<char>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
void put_f64(std::vector<char>& b, size_t at, double v) { std::memcpy(b.data() + at, &v, 8); }

int32_t count_value(unsigned slot, int32_t old) {
  // The slot picks a value cyclically, so slot 7 gives i32_max again; old + 1 and old - 1 become 0
  // where they would overflow.
  const int32_t values[] = {i32_max, 178956971, -1, 0, old == i32_max ? 0 : old + 1, old == i32_min ? 0 : old - 1, i32_min};
  return values[slot % std::size(values)];
}

int32_t index_value(unsigned slot, int32_t old) {
  // Six values, so slot 6 wraps back to 0; old + 1 becomes 0 at i32_max to avoid overflow.
  const int32_t values[] = {0, -1, i32_max, i32_min, old == i32_max ? 0 : old + 1, 1};
  return values[slot % std::size(values)];
}

double real_value(unsigned slot) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 0.0, 1e300};
  return values[slot % std::size(values)];
}

// Fourteen replacement tokens, chosen by slot modulo 14.
std::string token_value(unsigned slot) {
  const char* values[] = {"0",   "-1",    ",,",      "2147483647", "nan",  "/",   "inf",
                          "-inf", "garbage", "1e999", "2147483648", "-0", "0.5", "99999999999999999999"};
  return values[slot % std::size(values)];
}

std::string count_line_value(unsigned slot, long long old) {
  const std::string values[] = {"2147483647", "-1", "0", std::to_string(old + 1), std::to_string(old - 1),
                                "garbage", "99999999999999999999"};
  return values[slot % std::size(values)];
}

// Picks one item of the arrays (each array equally likely, then an element of it).
size_t pick_item(const std::vector<Items>& arrays, Draw& draw, std::string& name) {
  // The array is drawn first, so a short array is hit as often as a long one; the name is the
  // array's name followed by " [k]".
  if (arrays.empty()) throw std::runtime_error("no such item in this file");
  const Items& a = arrays[draw.below(arrays.size())];
  const size_t k = draw.below(a.offsets.size());
  name = a.name + " [" + std::to_string(k) + "]";
  return a.offsets[k];
}

struct Token {
  size_t offset, length;
};

// Tokens are maximal runs of non-whitespace bytes; "3\n 1 2" gives (0,1), (3,1) and (5,1).
std::vector<Token> tokens_of(const std::vector<char>& b) {
  std::vector<Token> t;
  for (size_t i = 0; i < b.size();) {
    if (std::isspace(static_cast<unsigned char>(b[i]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < b.size() && !std::isspace(static_cast<unsigned char>(b[j]))) ++j;
    t.push_back({i, j - i});
    i = j;
  }
  return t;
}

// Byte ranges of the lines, each with its line end.
std::vector<Token> lines_of(const std::vector<char>& b) {
  std::vector<Token> l;
  // A final line without a line end still counts, so "a\nb" gives (0,2) and (2,1); an empty buffer
  // gives no lines.
  for (size_t i = 0; i < b.size();) {
    size_t j = i;
    while (j < b.size() && b[j] != '\n') ++j;
    if (j < b.size()) ++j;
    l.push_back({i, j - i});
    i = j;
  }
  return l;
}

std::string show(const std::vector<char>& b, const Token& t) {
  // At most 40 bytes are shown, with trailing CR and LF removed so a line fits in the message.
  std::string s(b.data() + t.offset, std::min<size_t>(t.length, 40));
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return "'" + s + "'";
}

void replace(std::vector<char>& b, const Token& t, const std::string& with) {
  // Erase and insert allow a replacement of any length; the offsets of everything after it shift,
  // so each call makes only one replacement.
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(t.offset),
          b.begin() + static_cast<std::ptrdiff_t>(t.offset + t.length));
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(t.offset), with.begin(), with.end());
}

}  // namespace

Damaged apply_damage(Damage d, Format f, const std::vector<char>& bytes, int32_t mesh_nodes,
                     unsigned slot, uint64_t seed) {
  // All random choices come from the seed, so the same damage, format, bytes, slot and seed
  // reproduce the same result.
  Draw draw(seed);
  Damaged out{bytes, false, {}};
  std::vector<char>& b = out.bytes;
  // describe supplies the offsets and names of the counts, ints, reals and count lines that the
  // kinds below change.
  const Layout layout = describe(f, bytes, mesh_nodes);
  switch (d) {
    case Damage::count: {
      if (layout.counts.empty()) throw std::runtime_error("no count in this file");
      const Item& c = layout.counts[draw.below(layout.counts.size())];
      const int32_t old = read_i32(b, c.offset), v = count_value(slot, old);
      put_i32(b, c.offset, v);
      out.what = "count '" + c.name + "' at byte " + std::to_string(c.offset) + ": " + std::to_string(old) +
                 " -> " + std::to_string(v);
      break;
    }
    case Damage::index: {
      std::string name;
      const size_t at = pick_item(layout.ints, draw, name);
      const int32_t old = read_i32(b, at), v = index_value(slot, old);
      put_i32(b, at, v);
      out.what = name + " at byte " + std::to_string(at) + ": " + std::to_string(old) + " -> " + std::to_string(v);
      break;
    }
    case Damage::real: {
      std::string name;
      const size_t at = pick_item(layout.reals, draw, name);
      const double old = read_f64(b, at), v = real_value(slot);
      put_f64(b, at, v);
      out.what = name + " at byte " + std::to_string(at) + ": " + std::to_string(old) + " -> " + std::to_string(v);
      break;
    }
    case Damage::count_line: {
      if (layout.text_counts.empty()) throw std::runtime_error("no count line in this file");
      const ByteRange& r = layout.text_counts[draw.below(layout.text_counts.size())];
      const Token t{r.offset, r.length};
      // std::stoll throws on text that does not begin with a number.
      const long long old = std::stoll(std::string(b.data() + r.offset, r.length));
      const std::string v = count_line_value(slot, old);
      // The message is built before replace, because show reads the original bytes at the range.
      out.what = r.name + " at byte " + std::to_string(r.offset) + ": " + show(b, t) + " -> '" + v + "'";
      replace(b, t, v);
      break;
    }
    case Damage::token:
    case Damage::drop_token: {
      const std::vector<Token> tokens = tokens_of(b);
      if (tokens.empty()) throw std::runtime_error("no token in this file");
      // The leading count decides how much is read: damage it a third of the time.
      const size_t k = draw.below(3) == 0 ? 0 : draw.below(tokens.size());
      const std::string v = d == Damage::token ? token_value(slot) : "";
      out.what = "token " + std::to_string(k + 1) + " at byte " + std::to_string(tokens[k].offset) + " " +
                 show(b, tokens[k]) + (d == Damage::token ? " -> '" + v + "'" : " removed");
      replace(b, tokens[k], v);
      break;
    }
    case Damage::drop_line:
    case Damage::dup_line: {
      const std::vector<Token> lines = lines_of(b);
      if (lines.empty()) throw std::runtime_error("no line in this file");
      const size_t k = draw.below(lines.size());
      const Token& l = lines[k];
      out.what = "line " + std::to_string(k + 1) + " " + show(b, l) + (d == Damage::drop_line ? " removed" : " doubled");
      const std::string text(b.data() + l.offset, l.length);
      // A line without a line end gets one between its two copies, so a last line "b" becomes
      // "b\nb".
      replace(b, l, d == Damage::drop_line ? "" : text + (text.ends_with('\n') ? "" : "\n") + text);
      break;
    }
    case Damage::truncate: {
      // The new size is in [0, size - 1], so at least one byte goes; an empty input stays empty.
      const size_t n = draw.below(b.size());
      out.what = "cut from " + std::to_string(b.size()) + " to " + std::to_string(n) + " bytes";
      b.resize(n);
      break;
    }
    case Damage::flip: {
      const size_t n = 1 + draw.below(8);
      out.what = "bytes changed at";
      for (size_t i = 0; i < n && !b.empty(); ++i) {
        const size_t at = draw.below(b.size());
        // XOR with 1 to 255 always changes the byte, though a byte drawn twice may be changed
        // back.
        b[at] = static_cast<char>(b[at] ^ static_cast<char>(1 + draw.below(255)));
        out.what += ' ';
        out.what += std::to_string(at);
      }
      break;
    }
    case Damage::append: {
      const size_t n = 1 + draw.below(64);
      // 1 to 64 bytes, each in 0 to 255.
      for (size_t i = 0; i < n; ++i) b.push_back(static_cast<char>(draw.below(256)));
      out.what = std::to_string(n) + " random bytes appended";
      break;
    }
    case Damage::empty:
      b.clear();
      out.what = "emptied";
      break;
    case Damage::dev_zero:
      b.clear();
      // The bytes are emptied and only this flag records that a link to /dev/zero is wanted.
      out.dev_zero = true;
      out.what = "replaced by a link to /dev/zero";
      break;
  }
  return out;
}

}  // namespace robustness
