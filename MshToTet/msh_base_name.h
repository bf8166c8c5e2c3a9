// MshBaseName: the base name under which the .node and .ele files of a converted .msh file go.
// In: the path as typed or chosen. Out: the folder part of the path as given, followed by the file
// name (the last path component) less a final ".msh" in any letter case, or the whole file name
// when it does not end in ".msh"; the outputs are <base>.node and <base>.ele, beside the file.
// A path that names a folder (empty, ending in "/", or whose last component is "." or "..") or a
// file name that is ".msh" alone (nothing would be left to name the outputs) is an
// MshConvertError naming the path.
#pragma once

#include <string>

std::string MshBaseName(const std::string& path);
