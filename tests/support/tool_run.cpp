// Test support implementation.
#include "tool_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

extern char** environ;

namespace test_support {

RunDir::RunDir() {
  static std::mt19937_64 rng(std::random_device{}());
  for (;;) {
    auto p = std::filesystem::temp_directory_path() /
             ("hc-test-" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000007));
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
}

RunDir::~RunDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void RunDir::write_text(const std::string& name, const std::string& text) const {
  std::ofstream f(path_ / name, std::ios::binary);
  f << text;
}

void RunDir::write_filelist(const std::vector<std::string>& names) const {
  std::string text;
  for (const auto& n : names) text += n + "\n";
  write_text("filelist.dat", text);
}

void RunDir::write_standard_filelist() const {
  write_filelist({"node.node", "ele.ele", "mesh.bin", "pattern.bin", "matrix.bin", "surface.bin",
                  "sigma.txt", "bundle.bin", "potentials.txt", "dirichlet.txt", "potential.bin",
                  "cortex_field.bin"});
}

std::string RunDir::read_text(const std::string& name) const {
  std::ifstream f(path_ / name, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool RunDir::exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

std::filesystem::path tool_path(const std::string& tool) {
  return std::filesystem::path(TOOL_BIN_DIR) / tool;
}

namespace {
std::string slurp_fd(int fd) {
  std::string s;
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}
}  // namespace

ToolResult run_tool(const std::string& tool, const std::filesystem::path& dir,
                    const std::vector<std::string>& env) {
  return run_tool(tool, dir, env, RunLimits{});
}

ToolResult run_tool(const std::string& tool, const std::filesystem::path& dir,
                    const std::vector<std::string>& env, const RunLimits& limits) {
  ToolResult r;
  const auto out_path = dir / ".tool_stdout";
  const auto err_path = dir / ".tool_stderr";
  // The environment: inherited variables less those the entries name, then the entries that
  // set a value.
  auto name_of = [](const std::string& e) { return e.substr(0, e.find('=')); };
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    bool named = false;
    for (const auto& g : env) named = named || name_of(g) == name_of(*e);
    if (!named) env_store.emplace_back(*e);
  }
  for (const auto& e : env)
    if (e.find('=') != std::string::npos) env_store.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = tool_path(tool).string();
  char* argv[] = {exe.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + exe);
  if (pid == 0) {
    // The child: streams, folder and limits, then the tool.
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(dir.c_str()) != 0)
      ::_exit(127);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (limits.address_space > 0) {
      const rlimit as{limits.address_space, limits.address_space};
      ::setrlimit(RLIMIT_AS, &as);
    }
    ::execve(exe.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  if (limits.seconds > 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.seconds);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        r.hung = true;
        break;
      }
      ::usleep(5000);
    }
  } else {
    ::waitpid(pid, &status, 0);
  }
  r.status = !r.hung && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  int fd = ::open(out_path.c_str(), O_RDONLY);
  r.out = slurp_fd(fd);
  ::close(fd);
  fd = ::open(err_path.c_str(), O_RDONLY);
  r.err = slurp_fd(fd);
  ::close(fd);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return r;
}

std::vector<char> read_bytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_bytes(const std::filesystem::path& p, const std::vector<char>& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void ByteReader::take(void* dst, size_t n) {
  if (n == 0) return;  // an empty vector's data() may be null, which memcpy must not see
  if (pos_ + n > data_.size()) {
    ADD_FAILURE() << "binary content ends early";
    std::memset(dst, 0, n);
    pos_ = data_.size();
    return;
  }
  std::memcpy(dst, data_.data() + pos_, n);
  pos_ += n;
}

int32_t ByteReader::i32() {
  int32_t v;
  take(&v, 4);
  return v;
}

double ByteReader::f64() {
  double v;
  take(&v, 8);
  return v;
}

std::vector<int32_t> ByteReader::i32s(size_t n) {
  std::vector<int32_t> v(n);
  take(v.data(), 4 * n);
  return v;
}

std::vector<double> ByteReader::f64s(size_t n) {
  std::vector<double> v(n);
  take(v.data(), 8 * n);
  return v;
}

}  // namespace test_support
