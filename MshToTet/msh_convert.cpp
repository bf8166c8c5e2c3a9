// ConvertMshFile: read the .msh file, write the two text files, report the counts. Whatever goes
// wrong on the way leaves as an MshConvertError naming the file.
#include "msh_convert.h"

#include "msh_base_name.h"
#include "msh_reader.h"
#include "tet_text_files.h"

#include <cstdio>
#include <exception>
#include <new>

namespace {

void Convert(const std::string& path)
{
    // 1. An empty path box names no file.
    if (path.empty()) throw MshConvertError("no .msh file given: type its path or use Find");

    // 2. Output names: beside the file, its name less a final ".msh" (refused when nothing is
    //    left of the name, or the path names a folder).
    const std::string base = MshBaseName(path);

    // 3. Read nodes, triangles and tetrahedra; corners become node positions.
    const MshMesh mesh = ReadMshFile(path);

    // 4. Write <base>.node and <base>.ele, both or neither.
    WriteTetgenFiles(base, mesh);

    // 5. Report the counts, now that both outputs are in place.
    std::printf("# nodes: %d\n# triangles: %d\n# tetrahedra: %d\n", mesh.NodeCount(),
                mesh.triangle_count, mesh.TetCount());
    std::fflush(stdout);
}

}  // namespace

void ConvertMshFile(std::string path)
{
    try {
        Convert(path);
    } catch (const MshConvertError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw MshConvertError(path + ": not enough memory to convert the file");
    } catch (const std::exception& error) {
        throw MshConvertError(path + ": " + error.what());
    } catch (...) {
        throw MshConvertError(path + ": the conversion failed");
    }
}
