// io_floor: the I/O floor of a tool: read whole input files and write output files of given
// sizes, and nothing else.
//
// Usage: io_floor --read F1 F2 ... --write OUT1:BYTES OUT2:BYTES ...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<char> buf(1 << 20, 1);
  bool reading = true;
  for (int a = 1; a < argc; ++a) {
    if (!std::strcmp(argv[a], "--read")) { reading = true; continue; }
    if (!std::strcmp(argv[a], "--write")) { reading = false; continue; }
    if (reading) {
      std::FILE* f = std::fopen(argv[a], "rb");
      if (!f) { std::perror(argv[a]); return 1; }
      unsigned long long sum = 0;
      size_t got;
      while ((got = std::fread(buf.data(), 1, buf.size(), f)) > 0) sum += static_cast<unsigned char>(buf[got - 1]);
      std::fclose(f);
      if (sum == 42) std::fputc(' ', stderr);  // keep the reads observable
    } else {
      std::string spec = argv[a];
      size_t colon = spec.rfind(':');
      if (colon == std::string::npos) { std::fprintf(stderr, "bad --write %s\n", argv[a]); return 2; }
      std::string path = spec.substr(0, colon);
      unsigned long long bytes = std::strtoull(spec.c_str() + colon + 1, nullptr, 10);
      std::FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) { std::perror(path.c_str()); return 1; }
      while (bytes > 0) {
        size_t step = bytes < buf.size() ? static_cast<size_t>(bytes) : buf.size();
        std::fwrite(buf.data(), 1, step, f);
        bytes -= step;
      }
      std::fclose(f);
    }
  }
  return 0;
}
