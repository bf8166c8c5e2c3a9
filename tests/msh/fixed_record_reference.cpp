// FixedRecordReference: line skips of at most 99 bytes, counts by fscanf, records by fread.
#include "fixed_record_reference.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// fgets stops after 99 bytes, so a longer line is only partly skipped and its rest is taken as the
// next line.
void SkipLine(std::FILE* in)
{
    char line[100];
    std::fgets(line, sizeof line, in);
}

}  // namespace

void FixedRecordReference(const std::string& path, const std::string& base)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened writes no outputs.
    if (in == nullptr) return;
    for (int i = 0; i < 5; ++i) SkipLine(in);
    int n = 0;
    std::fscanf(in, "%d", &n);
    // Consumes the one byte after the count, the line end, so the binary records start next.
    std::fgetc(in);
    std::vector<double> xyz(3 * n);
    for (int k = 0; k < n; ++k) {
        std::int32_t number;
        // Each node record is a 4-byte number then x, y, z as 8-byte reals; the number is dropped
        // and nodes are written as 1, 2, 3 in record order.
        std::fread(&number, 4, 1, in);
        std::fread(&xyz[3 * k], 8, 3, in);
    }
    SkipLine(in);
    SkipLine(in);
    int m = 0;
    std::fscanf(in, "%d", &m);
    std::fgetc(in);
    std::vector<std::int32_t> tets;
    for (int e = 0; e < m; ++e) {
        std::int32_t head[6];
        // Six header ints: head[0] picks the type and head[4] is kept as the first tag; only types
        // 2 and 4 read corners, and only type 4 is stored, five ints per element.
        std::fread(head, 4, 6, in);
        std::int32_t corners[4];
        if (head[0] == 2) std::fread(corners, 4, 3, in);
        if (head[0] == 4) {
            std::fread(corners, 4, 4, in);
            tets.insert(tets.end(), corners, corners + 4);
            tets.push_back(head[4]);
        }
    }
    std::fclose(in);

    std::FILE* node = std::fopen((base + ".node").c_str(), "wb");
    std::fprintf(node, "%d 3 0 0\r\n", n);
    for (int k = 0; k < n; ++k)
        std::fprintf(node, "%d %g %g %g\r\n", k + 1, xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2]);
    std::fclose(node);
    std::FILE* ele = std::fopen((base + ".ele").c_str(), "wb");
    const std::size_t count = tets.size() / 5;
    std::fprintf(ele, "%zu 4 1\r\n", count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t* t = &tets[5 * k];
        // The label is 6 - tag: tag 1 gives 5, tag 0 gives 6.
        std::fprintf(ele, "%zu %d %d %d %d %d\r\n", k + 1, t[0], t[1], t[2], t[3], 6 - t[4]);
    }
    std::fclose(ele);
}
