// ConvertMshFile: converts a Gmsh MSH 2 binary tetrahedral mesh into the .node and .ele text
// files that convertMesh reads.
// In: the path of the .msh file. Out: <base>.node and <base>.ele in the folder of the file (base:
// MshBaseName, the path less a final ".msh" of the file name), and, once both are in place, the
// lines "# nodes: N", "# triangles: T", "# tetrahedra: K" on standard output.
// On any failure (running out of memory included) throws MshConvertError, and nothing else: its
// message names the file and the problem; then both outputs are as they were and nothing was
// printed.
#pragma once

#include "msh_convert_error.h"

#include <string>

void ConvertMshFile(std::string path);
