// FixedRecordReference: an independent model of the fixed-record .msh reader that earlier
// versions of the converter used, for comparing outputs on files it reads correctly.
// In: a .msh path and a base name. Out: <base>.node and <base>.ele written with printf "%g".
// It skips five lines, reads the node count and records, skips two lines, reads the element
// count and records that each carry their own header with exactly two tags.
#pragma once

#include <string>

void FixedRecordReference(const std::string& path, const std::string& base);
