// One number as text in a printf format ("%.3g", "%g"), for the driver's messages and summary.
#pragma once

#include <cstdio>
#include <string>

namespace head_driver {

inline std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, f, v);
  return buf;
}

}  // namespace head_driver
