// Test support implementation.
#include "tool_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

bool address_limit_supported() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

void limit_child(const RunLimits& limits) {
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (limits.address_space > 0) {
    const rlimit as{limits.address_space, limits.address_space};
    ::setrlimit(RLIMIT_AS, &as);
  }
}

ChildEnd wait_child(pid_t pid, double seconds) {
  ChildEnd end;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  long pause_ns = 50'000;
  for (;;) {
    const pid_t w = ::waitpid(pid, &status, seconds > 0 ? WNOHANG : 0);
    if (w == pid) break;
    if (w < 0) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      end.hung = true;
      return end;
    }
    const timespec t{0, pause_ns};
    ::nanosleep(&t, nullptr);
    pause_ns = std::min(pause_ns * 2, 2'000'000L);
  }
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  else end.status = WEXITSTATUS(status);
  return end;
}

namespace {
// Exit statuses of a child that could not start the tool.
constexpr int cannot_prepare = 200, cannot_exec = 201;
}  // namespace

pid_t start_tool(const std::string& tool, const std::filesystem::path& dir,
                 const std::vector<std::string>& env, const RunLimits& limits,
                 const std::filesystem::path& out_file, const std::filesystem::path& err_file,
                 const std::vector<std::string>& args) {
  const std::string out_path = out_file.string();
  const std::string err_path = err_file.string();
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
  const std::string work = dir.string();
  std::vector<std::string> arg_store = args;
  std::vector<char*> argv = {exe.data()};
  for (std::string& a : arg_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + exe);
  if (pid == 0) {
    // The child: streams, folder and limits, then the tool.
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(err, 2) < 0 || ::chdir(work.c_str()) != 0)
      ::_exit(cannot_prepare);
    limit_child(limits);
    ::execve(exe.c_str(), argv.data(), envp.data());
    ::_exit(cannot_exec);
  }
  return pid;
}

ToolResult run_tool(const std::string& tool, const std::filesystem::path& dir,
                    const std::vector<std::string>& env, const RunLimits& limits,
                    const std::filesystem::path& capture, const std::vector<std::string>& args) {
  const std::filesystem::path streams = capture.empty() ? dir : capture;
  const std::string out_path = (streams / ".tool_stdout").string();
  const std::string err_path = (streams / ".tool_stderr").string();
  const pid_t pid = start_tool(tool, dir, env, limits, out_path, err_path, args);
  const ChildEnd end = wait_child(pid, limits.seconds);
  if (!end.hung && end.signal == 0 && (end.status == cannot_prepare || end.status == cannot_exec))
    throw std::runtime_error("cannot start " + tool_path(tool).string());
  ToolResult r;
  r.status = end.hung || end.signal != 0 ? -1 : end.status;
  r.signal = end.signal;
  r.hung = end.hung;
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
