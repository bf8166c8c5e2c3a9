// Options of the driver benchmarks: "--name value" pairs, each name from a known list, a name
// given more than once keeping every value in order.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class BenchOptions {
 public:
  BenchOptions(int argc, char** argv, std::initializer_list<std::string> known) {
    for (int i = 1; i < argc; i += 2) {
      const std::string name = argv[i];
      if (std::find(known.begin(), known.end(), name) == known.end()) throw std::runtime_error("unknown option " + name);
      if (i + 1 >= argc) throw std::runtime_error(name + " needs a value");
      values_[name].push_back(argv[i + 1]);
    }
  }
  std::string text(const std::string& name, const std::string& fallback = {}) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second.back();
  }
  double number(const std::string& name, double fallback) const {
    const auto it = values_.find(name);
    return it == values_.end() ? fallback : std::stod(it->second.back());
  }
  std::vector<std::string> all(const std::string& name) const {
    const auto it = values_.find(name);
    return it == values_.end() ? std::vector<std::string>{} : it->second;
  }

 private:
  std::map<std::string, std::vector<std::string>> values_;
};
