// Judging one run.
#include "outcome_checks.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "file_layout.hpp"
#include "run_folder.hpp"
#include "tool_run.hpp"

namespace robustness {

namespace fs = std::filesystem;

// Maps each entry directly in dir to its content: a symlink's target as text, checked first so a
// link to an endless device is never read, a regular file's bytes, or a fixed marker.
Snapshot snapshot(const fs::path& dir) {
  Snapshot s;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) {
      s[name] = "link to " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      const std::vector<char> b = test_support::read_bytes(e.path());
      s[name].assign(b.begin(), b.end());
    } else {
      s[name] = "not a regular file";
    }
  }
  return s;
}

namespace {

// A file's bytes when it is a regular file (a damaged input may be a link to an endless device).
std::vector<char> regular_bytes(const fs::path& file) {
  // symlink_status does not follow links, so a link to /dev/zero is refused here rather than read.
  if (!fs::is_regular_file(fs::symlink_status(file))) throw std::runtime_error("not a regular file");
  return test_support::read_bytes(file);
}

std::string quoted(std::string s) {
  // Long output is cut to 300 characters so a problem stays readable.
  if (s.size() > 300) s = s.substr(0, 300) + "...";
  return "\"" + s + "\"";
}

std::string ending_problem(const ChildOutcome& r) {
  if (r.ending == ChildOutcome::Ending::hung) return "hang: killed after the time limit";
  if (r.ending == ChildOutcome::Ending::signalled)
    return "signal " + std::to_string(r.signal) + " (" + strsignal(r.signal) + ")";
  return "";
}

// Only files present before the run are compared; files the failing run added are not reported.
void check_unchanged(const fs::path& dir, const Snapshot& before, std::vector<std::string>& problems) {
  const Snapshot after = snapshot(dir);
  for (const auto& [name, content] : before) {
    const auto it = after.find(name);
    if (it == after.end())
      problems.push_back("output lost after a failure: " + name + " removed");
    else if (it->second != content)
      problems.push_back("output changed after a failure: " + name);
  }
}

// Counts newline characters plus an unterminated last line: "a\nb" gives 2, "a\n" gives 1 and ""
// gives 0.
size_t lines_in(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n + (!s.empty() && s.back() != '\n');
}

// The first non-finite float64 of a file in the given format (empty when all are finite).
std::string non_finite(const fs::path& file, Format f, const std::set<size_t>& allowed = {}) {
  // A file that cannot be read or does not hold its format becomes the problem text itself;
  // `allowed` holds indices within an array and applies to every float64 array of the file.
  std::vector<char> bytes;
  Layout layout;
  try {
    bytes = regular_bytes(file);
    layout = describe(f, bytes);
  } catch (const std::exception& e) {
    return file.filename().string() + " does not hold its format (" + e.what() + ")";
  }
  for (const Items& a : layout.reals)
    for (size_t k = 0; k < a.offsets.size(); ++k) {
      const double v = read_f64(bytes, a.offsets[k]);
      if (!std::isfinite(v) && !allowed.contains(k))
        return file.filename().string() + " " + a.name + " [" + std::to_string(k) + "] is " + std::to_string(v);
    }
  return "";
}

// Entries of the cortex field file that belong to cortex nodes no tetrahedron of the bundle's
// mesh uses (their field is undefined).
std::set<size_t> isolated_cortex_entries(const fs::path& dir) {
  // Any failure reading or describing the inputs leaves the set empty; otherwise each cortex node
  // i that no bundle tetrahedron corner uses exempts entries i and N+i, N being the cortex node
  // count; e.g. N=100, node 7 exempts 7 and 107.
  std::set<size_t> allowed;
  try {
    const std::vector<char> sb = regular_bytes(dir / run_names.surface_file);
    const std::vector<char> bb = regular_bytes(dir / run_names.electrode_bundle_file);
    const Layout sl = describe(Format::surface, sb), bl = describe(Format::bundle, bb);
    std::set<int32_t> used;
    for (const Items& a : bl.ints)
      if (a.name == "bundle mesh corners")
        for (size_t at : a.offsets) used.insert(read_i32(bb, at));
    std::vector<size_t> cortex_globals;
    for (const Items& a : sl.ints)
      if (a.name == "cortex global nodes") cortex_globals = a.offsets;
    for (size_t i = 0; i < cortex_globals.size(); ++i)
      if (!used.contains(read_i32(sb, cortex_globals[i]))) {
        allowed.insert(i);
        allowed.insert(cortex_globals.size() + i);
      }
  } catch (const std::exception&) {
    // Inputs that do not hold their format exempt nothing.
  }
  return allowed;
}

void check_finite_outputs(const std::string& tool, const fs::path& dir, std::vector<std::string>& problems) {
  std::string p;
  // The tool name selects the output to check; tools not named here have nothing checked.
  if (tool == "convertMesh") p = non_finite(dir / run_names.mesh_file, Format::mesh);
  if (tool == "findSurfaces") p = non_finite(dir / run_names.surface_file, Format::surface);
  if (tool == "assembleStiffness") p = non_finite(dir / run_names.matrix_file, Format::matrix);
  if (tool == "solvePotential") p = non_finite(dir / run_names.potential_file, Format::reals);
  if (tool == "scaleGradient") {
    p = non_finite(dir / run_names.potential_file, Format::reals);
    // The cortex field file is checked only when the potential file is finite, so at most one
    // problem is reported.
    if (p.empty()) p = non_finite(dir / run_names.cortex_field_file, Format::reals, isolated_cortex_entries(dir));
  }
  if (!p.empty()) problems.push_back("exit 0 with bad output: " + p);
}

// The exit statuses a failing tool may use for a diagnostic.
const std::set<int> tool_statuses = {9, 24, 29, 30, 38, 39, 41, 42, 43, 59, 64, 65, 66};

void check_diagnostic(const std::string& tool, const ChildOutcome& r, const fs::path& dir,
                      std::vector<std::string>& problems) {
  if (!tool_statuses.contains(r.status)) {
    problems.push_back("exit status " + std::to_string(r.status) + " is no diagnostic number; stderr " + quoted(r.err));
    return;
  }
  // One failure must give exactly one stderr line; zero lines also fail here.
  if (lines_in(r.err) != 1) {
    problems.push_back(std::to_string(lines_in(r.err)) + " lines on stderr for one failure: " + quoted(r.err));
    return;
  }
  // "<tool>: severe (<n>): <text>" and the line end.
  const std::string head = tool + ": severe (";
  // The search for "): " starts after the head; the number between must be one to three decimal
  // digits, e.g. "findSurfaces: severe (29): ..." gives "29", which must equal the exit status.
  const size_t close = r.err.find("): ", head.size());
  const std::string digits = close == std::string::npos ? "" : r.err.substr(head.size(), close - head.size());
  if (!r.err.starts_with(head) || digits.empty() || digits.size() > 3 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    problems.push_back("stderr is not \"" + tool + ": severe (n): ...\": " + quoted(r.err));
    return;
  }
  if (std::stoi(digits) != r.status)
    problems.push_back("diagnostic " + digits + " but exit status " + std::to_string(r.status));
  // The message text follows "): "; trailing line ends are removed before searching it.
  std::string text = r.err.substr(close + 3);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::error_code ec;
  // The message may name the folder as given or in canonical form; when canonical fails, only the
  // given form is accepted.
  const std::string canonical = fs::canonical(dir, ec).string();
  if (text.find(dir.string() + "/") == std::string::npos &&
      (canonical.empty() || text.find(canonical + "/") == std::string::npos))
    problems.push_back("status " + std::to_string(r.status) + " names no file: " + quoted(text));
}

// Expected CHOLMOD text per solver status; 252 has no entry, so a lone CHOLMOD line under it is
// always reported.
void check_solver_failure(const ChildOutcome& r, std::vector<std::string>& problems) {
  static const std::map<int, std::string> texts = {{255, "Zero Pivot detected"},
                                                   {254, "Out of memory"},
                                                   {253, "An unclassifiable error occurred"},
                                                   {251, "Number of columns less than one"}};
  std::vector<std::string> solver_lines;
  std::istringstream out(r.out);
  for (std::string l; std::getline(out, l);)
    if (l.starts_with("CHOLMOD-Error")) solver_lines.push_back(l);
  // Exactly one line starting "CHOLMOD-Error" must appear on stdout, and it must match the
  // status's text.
  const auto it = texts.find(r.status);
  if (solver_lines.size() != 1)
    problems.push_back("status " + std::to_string(r.status) + " with " + std::to_string(solver_lines.size()) +
                       " CHOLMOD lines on stdout");
  else if (it == texts.end() || solver_lines[0] != "CHOLMOD-Error, " + it->second)
    problems.push_back("status " + std::to_string(r.status) + " with " + quoted(solver_lines[0]));
  // An unclassifiable failure gives its reason in one line on stderr, a zero pivot names the part
  // that floats in one line when one does; the others say nothing there.
  if (r.status == 253 && lines_in(r.err) != 1)
    problems.push_back("status 253 with " + std::to_string(lines_in(r.err)) + " lines on stderr: " + quoted(r.err));
  if (r.status == 255 && lines_in(r.err) > 1)
    problems.push_back("status 255 with " + std::to_string(lines_in(r.err)) + " lines on stderr: " + quoted(r.err));
  if (r.status != 253 && r.status != 255 && !r.err.empty())
    problems.push_back("solver failure with text on stderr: " + quoted(r.err));
}

}  // namespace

// A hang or signal is reported and the folder must be unchanged; exit 0 needs an empty stderr and
// finite outputs, and skips the unchanged check because outputs are meant to change; any other
// status is judged as a diagnostic or a solver failure, then the folder must be unchanged.
std::vector<std::string> check_tool_run(const std::string& tool, const ChildOutcome& r, const fs::path& dir,
                                        const Snapshot& before) {
  std::vector<std::string> problems;
  if (const std::string e = ending_problem(r); !e.empty()) {
    problems.push_back(e);
    check_unchanged(dir, before, problems);
    return problems;
  }
  if (r.status == 0) {
    if (!r.err.empty()) problems.push_back("exit 0 with text on stderr: " + quoted(r.err));
    check_finite_outputs(tool, dir, problems);
    return problems;
  }
  if (tool == "solvePotential" && r.status >= 251 && r.status <= 255)
    check_solver_failure(r, problems);
  else
    check_diagnostic(tool, r, dir, problems);
  check_unchanged(dir, before, problems);
  return problems;
}

// Same pattern for the MSH converter: a converted run checks its node file and returns early, and
// the other outcomes are reported and then the folder must be unchanged.
std::vector<std::string> check_msh_run(const ChildOutcome& r, const fs::path& dir, const Snapshot& before) {
  std::vector<std::string> problems;
  if (const std::string e = ending_problem(r); !e.empty()) {
    problems.push_back(e);
  } else if (r.status == msh_converted) {
    // Every coordinate of the written node file is finite.
    std::ifstream f(dir / (fs::path(msh_file).stem().string() + ".node"));
    std::string line;
    // The first line of the node file is skipped; on each later line the first token is the node
    // number and the next three are coordinates.
    std::getline(f, line);
    for (size_t n = 1; std::getline(f, line); ++n) {
      std::istringstream s(line);
      std::string tok;
      s >> tok;
      for (int k = 0; k < 3 && s >> tok; ++k)
        if (!std::isfinite(std::strtod(tok.c_str(), nullptr))) {
          problems.push_back("converted with a non-finite coordinate on .node line " + std::to_string(n + 1) +
                             ": " + quoted(line));
          return problems;
        }
    }
    return problems;
  } else if (r.status == msh_refused) {
    // A refusal must print a message on stdout that names the MSH file.
    if (r.out.empty() || r.out.find(msh_file) == std::string::npos)
      problems.push_back("refused with a message naming no file: " + quoted(r.out));
  } else if (r.status == msh_other_exception) {
    problems.push_back("exception escaped: " + quoted(r.out));
  } else if (r.status == msh_unknown_exception) {
    problems.push_back("an exception of unknown type escaped");
  } else {
    problems.push_back("process ended with status " + std::to_string(r.status));
  }
  check_unchanged(dir, before, problems);
  return problems;
}

}  // namespace robustness
