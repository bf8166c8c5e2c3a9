// MshBaseName: the base name under which the .node and .ele files of a converted .msh file go.
// In: the path as typed or chosen. Out: the path up to the first ".msh" (any letter case), or,
// when the path holds no ".msh", the path without its last four characters.
#pragma once

#include <string>

std::string MshBaseName(const std::string& path);
