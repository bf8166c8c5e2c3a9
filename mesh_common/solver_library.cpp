// Run-time loading of the sparse solver library.
#include "solver_library.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "address_space.hpp"

namespace mesh_common {

namespace {

// The library's file name, beside the program.
constexpr const char* library_file = "libhead_sparse_solver.so";

// Address space OpenBLAS, CHOLMOD and their libraries take when loaded with one thread: about
// 50 MB of code and data and one 128 MB buffer, with room to spare.
constexpr uint64_t start_up_bytes = uint64_t{256} << 20;

// Sets an environment variable for the lifetime of the object, then restores it.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

SolverLibrary load() {
  SolverLibrary lib;
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::filesystem::path file = ec ? std::filesystem::path(library_file)
                                        : self.parent_path() / library_file;
  if (!address_space_free(start_up_bytes)) {
    lib.status = -2;
    lib.reason = "no address space left to load " + file.string();
    return lib;
  }
  void* handle = nullptr;
  {
    const ScopedVariable one_thread("OMP_NUM_THREADS", "1");
    handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (handle == nullptr) {
    const char* why = dlerror();
    lib.status = -3;
    lib.reason = why != nullptr ? why : "cannot load " + file.string();
    return lib;
  }
  lib.solve = reinterpret_cast<CholeskySolveEntry>(dlsym(handle, cholesky_solve_entry_name));
  if (lib.solve == nullptr) {
    lib.status = -3;
    lib.reason = file.string() + " has no " + cholesky_solve_entry_name;
  }
  return lib;
}

}  // namespace

const SolverLibrary& solver_library() {
  static const SolverLibrary lib = load();
  return lib;
}

}  // namespace mesh_common
