// io_floor: the I/O floor of a tool: read its whole input files into memory and write output
// files of given sizes from memory, and nothing else. Like the tool, it holds every input in
// an array of its own (allocated at the file's size) and builds each output in memory first.
//
// Usage: io_floor --read F1 F2 ... --write OUT1:BYTES OUT2:BYTES ...
#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// Large arrays on transparent huge pages, as the tools hold theirs.
std::unique_ptr<char[]> big_buffer(size_t bytes) {
  std::unique_ptr<char[]> buf(new char[bytes + 1]);
  const uintptr_t huge = uintptr_t{2} << 20;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(buf.get()) + huge - 1) & ~(huge - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(buf.get()) + bytes) & ~(huge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  return buf;
}
}  // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<char[]>> held;
  unsigned long long checksum = 0;
  bool reading = true;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "--read")) { reading = true; continue; }
    if (!std::strcmp(argv[a], "--write")) { reading = false; continue; }
    if (reading) {
      struct stat st {};
      std::FILE* f = std::fopen(argv[a], "rb");
      if (!f || ::stat(argv[a], &st) != 0) { std::perror(argv[a]); return 1; }
      const size_t bytes = static_cast<size_t>(st.st_size);
      std::unique_ptr<char[]> buf = big_buffer(bytes);
      if (std::fread(buf.get(), 1, bytes, f) != bytes) { std::perror(argv[a]); return 1; }
      std::fclose(f);
      if (bytes) checksum += static_cast<unsigned char>(buf[bytes - 1]);
      held.push_back(std::move(buf));
    } else {
      std::string item = argv[a];
      size_t colon = item.rfind(':');
      if (colon == std::string::npos) { std::fprintf(stderr, "bad --write %s\n", argv[a]); return 2; }
      std::string path = item.substr(0, colon);
      const size_t bytes = std::strtoull(item.c_str() + colon + 1, nullptr, 10);
      std::unique_ptr<char[]> buf = big_buffer(bytes);
      std::memset(buf.get(), static_cast<int>(checksum & 0x7f), bytes);
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) { std::perror(path.c_str()); return 1; }
      std::fwrite(buf.get(), 1, bytes, f);
      std::fclose(f);
    }
  }
  return 0;
}
