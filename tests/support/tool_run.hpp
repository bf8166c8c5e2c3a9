// Test support: a scratch run folder, running a console tool in it, and raw file helpers.
#pragma once

#include <cstdint>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <sys/types.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {

// Test name from a case table entry's `what` text: letters and digits kept, others as _, cut
// after at most 32 characters (at a word end where there is one), then _ and the case index.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  constexpr size_t longest = 32;
  std::string s;
  for (const char* p = info.param.what; *p; ++p)
    s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  if (s.size() > longest) {
    const size_t word_end = s.rfind('_', longest);
    s.resize(word_end != std::string::npos && word_end > 0 ? word_end : longest);
  }
  return s + "_" + std::to_string(info.index);
}


// A fresh empty folder under the system's temporary folder, removed on destruction.
class RunDir {
 public:
  RunDir();
  ~RunDir();
  RunDir(const RunDir&) = delete;
  RunDir& operator=(const RunDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes a text file (exact bytes).
  void write_text(const std::string& name, const std::string& text) const;
  // Writes `filelist.dat` with one name per line.
  void write_filelist(const std::vector<std::string>& names) const;
  // Writes the standard 12-line run list (node.node, ele.ele, mesh.bin, pattern.bin, ...).
  void write_standard_filelist() const;
  std::string read_text(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

struct ToolResult {
  int status = -1;     // exit status, or -1 when the tool did not exit normally
  int signal = 0;      // the signal that ended it, 0 when it exited or hung
  bool hung = false;   // still running at the time limit, and killed
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs build/bin/<tool> with `dir` as working directory (no arguments, stdin empty); `env`
// entries ("NAME=value") replace inherited variables of the same name, and a bare "NAME"
// removes the inherited variable.
ToolResult run_tool(const std::string& tool, const std::filesystem::path& dir,
                    const std::vector<std::string>& env = {});

// Limits of a run: wall seconds (0: none; a run still going is killed and reported as hung)
// and address space in bytes (RLIMIT_AS; 0: none).
struct RunLimits {
  double seconds = 0;
  uint64_t address_space = 0;
};
// As above, under the limits and with the given arguments; the output streams are captured in
// files in `capture` (the working folder when empty). Throws when the tool cannot be started.
ToolResult run_tool(const std::string& tool, const std::filesystem::path& dir,
                    const std::vector<std::string>& env, const RunLimits& limits,
                    const std::filesystem::path& capture = {}, const std::vector<std::string>& args = {});

// Starts the tool as run_tool does, with its output streams going to the two files, and
// returns at once: the child's process id (wait for it with wait_child).
pid_t start_tool(const std::string& tool, const std::filesystem::path& dir,
                 const std::vector<std::string>& env, const RunLimits& limits,
                 const std::filesystem::path& out_file, const std::filesystem::path& err_file,
                 const std::vector<std::string>& args = {});

// True when an address-space limit can be applied (not under AddressSanitizer, which reserves
// terabytes of virtual memory for its shadow).
bool address_limit_supported();

// In a forked child, before exec or its work: no core file, and the address-space limit.
void limit_child(const RunLimits& limits);

// How a child ended; after `seconds` (0: no limit) it is killed and reported as hung.
struct ChildEnd {
  int status = -1;  // exit status when it exited
  int signal = 0;   // the signal that ended it
  bool hung = false;
};
ChildEnd wait_child(pid_t pid, double seconds);

// The absolute path of a tool binary.
std::filesystem::path tool_path(const std::string& tool);

// Raw binary file helpers (little-endian host).
std::vector<char> read_bytes(const std::filesystem::path& p);
void write_bytes(const std::filesystem::path& p, const std::vector<char>& bytes);

// Overwrites the bytes of one value at `offset` of a binary file (which must reach that far).
template <class T>
void put(const RunDir& dir, const std::string& name, size_t offset, T value) {
  std::vector<char> b = read_bytes(dir / name);
  ASSERT_LE(offset + sizeof(T), b.size());
  std::memcpy(b.data() + offset, &value, sizeof(T));
  write_bytes(dir / name, b);
}

// Builds binary content item by item.
class Bytes {
 public:
  Bytes& i32(int32_t v) { return put(&v, 4); }
  Bytes& f64(double v) { return put(&v, 8); }
  Bytes& i32s(const std::vector<int32_t>& v) { return put(v.data(), 4 * v.size()); }
  Bytes& f64s(const std::vector<double>& v) { return put(v.data(), 8 * v.size()); }
  const std::vector<char>& data() const { return data_; }
  void save(const std::filesystem::path& p) const { write_bytes(p, data_); }

 private:
  Bytes& put(const void* p, size_t n) {
    if (n == 0) return *this;  // an empty vector's data() may be null
    const size_t at = data_.size();
    data_.resize(at + n);
    std::memcpy(data_.data() + at, p, n);
    return *this;
  }
  std::vector<char> data_;
};

// Reads binary content item by item; any read past the end fails the current test.
class ByteReader {
 public:
  explicit ByteReader(std::vector<char> bytes) : data_(std::move(bytes)) {}
  explicit ByteReader(const std::filesystem::path& p) : data_(read_bytes(p)) {}
  int32_t i32();
  double f64();
  std::vector<int32_t> i32s(size_t n);
  std::vector<double> f64s(size_t n);
  size_t remaining() const { return data_.size() - pos_; }

 private:
  void take(void* dst, size_t n);
  std::vector<char> data_;
  size_t pos_ = 0;
};

}  // namespace test_support
