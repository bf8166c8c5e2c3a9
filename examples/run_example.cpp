// run_example: the pipeline on a head mesh with two disc electrodes, as an outside driver.
//
// In:  --mesh PREFIX (PREFIX.node / PREFIX.ele; default the bundled five-shell sphere head),
//      --sigma FILE (conductivity table, electrode material last; default the bundled head's),
//      --work DIR (default example_run), --radius MM (default 8), --thickness MM (default 6),
//      --current MA (default 1), --electrode X,Y,Z (twice; default 45 degrees either side of the
//      vertex in the x-z plane): the electrode is centred on the scalp node closest in angle to
//      the direction as seen from the mean of the head mesh's node coordinates (every node of
//      PREFIX.node counting once), --no-views (skip the VTU files and the picture), --help or -h
//      (the options and their defaults on standard output, exit status 0). A value follows its
//      option as the next argument or after "=" (--radius=4).
// Out: DIR with every file of the run, cortex.vtu, volume.vtu, cortex_E.png, summary.txt; the
//      summary on standard output. The files an earlier run left in DIR are removed before the
//      first tool starts, logs included, and the report's files are renamed into place when
//      complete, so a run that fails or is interrupted (INT, TERM, HUP; a tool running then gets
//      the signal too, and the driver ends by it once the tool has ended) leaves only files of
//      its own. Exit status 1, with one line on standard error naming what was given and why it
//      cannot be used, for an option that is not understood, a radius, thickness or current that
//      is not a positive finite number, an electrode direction that is not three finite numbers,
//      not all 0 (numbers are plain decimals: sign, digits with at most one point, exponent), a
//      mesh or conductivity file that cannot be read, a conductivity that is not a finite number,
//      is written with a decimal comma or is negative, or 0 for the electrodes, a conductivity
//      table line holding a second number after its value (a label column; each naming the
//      table's line), a working folder it cannot create or write into (before anything in it is
//      removed), a head not of the example's convention (under 20 mm across: in metres?; label 1
//      holding less than half of its outer surface), all before any tool runs; then a
//      conductivity table that does not reach the electrode label (one above the mesh's labels)
//      or a mesh without a cortex (no faces between labels 3 and 4); exit status 1 also when a
//      tool fails, with its log (a tool ended by a signal named with the signal), and when the
//      electrodes do not carry +I and -I within 1e-6 of I once every tool has ended with 0. The
//      summary names where each electrode landed: the centre of its contact triangles (mm) and
//      its direction from the node mean, as --electrode gives one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.hpp"
#include "head_convention.hpp"
#include "pipeline.hpp"
#include "run_report.hpp"
#include "text_input.hpp"

using namespace head_driver;

namespace {

struct Options {
  std::string mesh = std::string(EXAMPLES_DIR) + "/sphere_head/sphere_head";
  std::string sigma = std::string(EXAMPLES_DIR) + "/sphere_head/conductivity.txt";
  std::string work = "example_run";
  double radius = 8.0, thickness = 6.0, current = 1.0;
  bool views = true;  // VTU files and the PNG picture
  bool help = false;
  std::vector<Point> electrodes;
};

// Default montage: two electrodes 45 degrees either side of the vertex, in the x-z plane.
const std::vector<Point> default_electrodes = {{0.7071067811865476, 0, 0.7071067811865476},
                                               {-0.7071067811865476, 0, 0.7071067811865476}};

std::string help_text() {
  const Options d;
  using mesh_common::number_text;
  auto direction = [](const Point& p) {
    return number_text(p[0]) + "," + number_text(p[1]) + "," + number_text(p[2]);
  };
  return "Usage: run_example [options]\n"
         "Runs the seven tools on a head mesh with two disc electrodes in a working folder and prints\n"
         "a summary. A value follows its option as the next argument or after \"=\" (--radius=4).\n"
         "\n"
         "  --mesh PREFIX      head mesh PREFIX.node and PREFIX.ele, TetGen text\n"
         "                     (default " + d.mesh + ")\n"
         "  --sigma FILE       conductivity table: a count, then one value (S/m) per label, the\n"
         "                     electrodes' value last\n"
         "                     (default " + d.sigma + ")\n"
         "  --work DIR         folder for every file of the run (default " + d.work + ")\n"
         "  --radius MM        electrode radius (default " + number_text(d.radius) + ")\n"
         "  --thickness MM     electrode thickness (default " + number_text(d.thickness) + ")\n"
         "  --current MA       injected current (default " + number_text(d.current) + ")\n"
         "  --electrode X,Y,Z  an electrode's direction, given twice: the electrode is centred on the\n"
         "                     scalp node closest in angle to it as seen from the mean of the head\n"
         "                     mesh's node coordinates (every node of PREFIX.node counting once)\n"
         "                     (default " + direction(default_electrodes[0]) + " and\n"
         "                     " + direction(default_electrodes[1]) + ": 45 degrees either side of\n"
         "                     the vertex in the x-z plane)\n"
         "  --no-views         skip cortex.vtu, volume.vtu and cortex_E.png (default: written)\n"
         "  -h, --help         print this text\n";
}

// A whole option value as a plain decimal number: an optional sign, digits with at most one
// point, then optionally e or E, an optional sign and digits. Anything else (hexadecimal, inf,
// nan, blanks around the number) is not a number here; nor is one beyond the range of a double.
bool parse_number(const std::string& text, double& value) {
  size_t i = 0;
  auto digits = [&] {
    const size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  if (i != text.size()) return false;
  errno = 0;
  value = std::strtod(text.c_str(), nullptr);
  return errno != ERANGE;
}

double positive_value(const std::string& option, const std::string& text, const char* unit) {
  double v = 0;
  if (!parse_number(text, v) || !std::isfinite(v) || !(v > 0))
    throw std::runtime_error(option + " " + text + ": must be a positive finite number (" + unit + ")");
  return v;
}

Point parse_point(const std::string& text) {
  Point p{};
  size_t begin = 0;
  for (int k = 0; k < 3; ++k) {
    const size_t comma = k < 2 ? text.find(',', begin) : text.size();
    if (comma == std::string::npos || !parse_number(text.substr(begin, comma - begin), p[k]) || !std::isfinite(p[k]))
      throw std::runtime_error("--electrode " + text + ": must be a direction X,Y,Z of three finite numbers");
    begin = comma + 1;
  }
  if (p[0] == 0 && p[1] == 0 && p[2] == 0)
    throw std::runtime_error("--electrode " + text + ": the direction must not be 0,0,0");
  return p;
}

// Ends the run with the option and the reason unless `file` can be opened for reading.
void require_readable(const std::string& option, const std::string& value, const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  std::string why;
  if (fd < 0) {
    why = std::strerror(errno);
  } else {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) why = "is a folder";
    ::close(fd);
  }
  if (!why.empty()) {
    const std::string subject = file == value ? value : value + ": " + file;
    throw std::runtime_error(option + " " + subject + ": " + why);
  }
}

// Ends the run with the folder as typed and what is wrong with it unless the run can create it
// (with any parents it lacks) and write into it. It only looks: nothing is created or removed.
void require_usable_folder(const std::string& option, const std::string& dir) {
  if (dir.empty()) throw std::runtime_error(option + " \"\": the folder name is empty");
  const std::string head = option + " " + dir + ": ";
  std::filesystem::path part;  // the typed path up to the name looked at
  std::string parent;          // the deepest part that exists
  for (const std::filesystem::path& name : std::filesystem::path(dir)) {
    if (name.empty()) continue;  // after a trailing slash
    part /= name;
    const bool whole = part == dir;  // else the message names the part
    struct stat st {};
    if (::stat(part.c_str(), &st) != 0) {
      const int err = errno;
      if (err != ENOENT) throw std::runtime_error(head + (whole ? "" : part.string() + ": ") + std::strerror(err));
      if (::lstat(part.c_str(), &st) == 0)
        throw std::runtime_error(head + (whole ? "" : part.string() + " ") + "is a link to nothing");
      // The rest is created inside the deepest part that exists.
      const char* where = parent.empty() ? "." : parent.c_str();
      if (::faccessat(AT_FDCWD, where, W_OK | X_OK, AT_EACCESS) != 0)
        throw std::runtime_error(head + "cannot create this folder in " +
                                 (parent.empty() ? std::string("the current folder") : parent) + ": " +
                                 std::strerror(errno));
      return;
    }
    if (!S_ISDIR(st.st_mode))
      throw std::runtime_error(head + (whole ? "" : part.string() + " ") +
                               (S_ISREG(st.st_mode) ? "is a file, not a folder" : "is not a folder"));
    parent = part.string();
  }
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    throw std::runtime_error(head + "cannot write into this folder: " + std::strerror(errno));
}

Options parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::optional<std::string> attached;  // the value of --option=value
    if (const size_t eq = a.find('='); a.starts_with("--") && eq != std::string::npos) {
      attached = a.substr(eq + 1);
      a.resize(eq);
    }
    auto value = [&]() -> std::string {
      if (attached) return *attached;
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (attached && (a == "--no-views" || a == "--help")) throw std::runtime_error(a + " takes no value");
    if (a == "--mesh") o.mesh = value();
    else if (a == "--sigma") o.sigma = value();
    else if (a == "--work") o.work = value();
    else if (a == "--radius") o.radius = positive_value(a, value(), "mm");
    else if (a == "--thickness") o.thickness = positive_value(a, value(), "mm");
    else if (a == "--current") o.current = positive_value(a, value(), "mA");
    else if (a == "--electrode") o.electrodes.push_back(parse_point(value()));
    else if (a == "--no-views") o.views = false;
    else if (a == "--help" || a == "-h") {
      o.help = true;
      return o;
    } else throw std::runtime_error("unknown option " + std::string(argv[i]) + " (run_example --help lists the options)");
  }
  if (o.electrodes.empty()) o.electrodes = default_electrodes;
  if (o.electrodes.size() != 2) throw std::runtime_error("give exactly two --electrode directions");
  return o;
}

// The first value on a table line (without its surrounding blanks), as a reader of numbers
// takes it: after a repeat count "r*", up to a blank, comma or slash.
std::string_view first_value(std::string_view line) {
  size_t at = 0;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  at = at > 0 && at < line.size() && line[at] == '*' ? at + 1 : 0;
  const size_t end = std::min(line.find_first_of(" \t\r,/", at), line.size());
  return line.substr(at, end - at);
}

// Whether a second number follows the first value on a table line (after blanks, or a comma and
// blanks), as in a table written with a label column ("1 0.465"); the tools read only the
// first value of a line. Text after the value, and anything after a slash, is no number here.
bool second_number_on_line(std::string_view line) {
  const std::string_view value = first_value(line);
  size_t at = static_cast<size_t>(value.data() - line.data()) + value.size();
  auto skip_blanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
  };
  skip_blanks();
  if (at < line.size() && line[at] == ',') {
    ++at;
    skip_blanks();
  }
  const size_t end = std::min(line.find_first_of(" \t\r,/", at), line.size());
  double v = 0;
  int diag = 0;
  return end > at && mesh_common::parse_float64(line.substr(at, end - at), v, diag);
}

// The conductivity table (a count, then one value per line, the electrodes' last), read as the
// tools read it and judged value by value; each refusal names the table as typed and the line
// (as the tools' reader counts lines). Refused: a value that is not a finite number, a decimal
// comma (a value followed at once by a comma and a digit, which the tools would read as the
// digits before the comma), a negative value, and 0 for the electrodes, which would leave the
// system without a solution, and a line holding a second number after its value (a label
// column, which the tools would take for the values). 0 for a label of the head is a tissue
// that carries no current; a comma followed by a blank or by text separates values. The table
// is read once (it may be a pipe).
std::vector<double> read_conductivities(const std::string& table) {
  using mesh_common::Target;
  mesh_common::TextInput in = mesh_common::TextInput::open(table);
  int32_t count = 0;
  in.read({Target::i32(count)});
  std::vector<double> sigma;
  for (int32_t k = 1; k <= count; ++k) {
    // Read as a name, which the reader passes on without judging it; judged below from its line.
    mesh_common::NameField name;
    const bool has_value = in.read({Target::name(name)}) == 1;
    const bool electrodes = k == count;
    const std::string label = "label " + std::to_string(k);
    const std::string subject = electrodes ? "the electrodes (" + label + ")" : label;
    const std::string at = "--sigma " + table + ": ";
    double v = 0.0;  // a line without a value (an empty value or a slash) leaves the value 0
    if (has_value) {
      const std::string_view value = first_value(in.text_of_last_read_line());
      int diag = 0;
      if (!mesh_common::parse_float64(value, v, diag) || !std::isfinite(v))
        throw std::runtime_error(at + in.quote_of_last_read_line() + ": the conductivity of " + subject +
                                 " must be a finite number");
      if (in.decimal_comma_after_last_read())
        throw std::runtime_error(at + in.quote_of_last_read_line() + ": " + mesh_common::TextInput::decimal_comma_advice);
      if (second_number_on_line(in.text_of_last_read_line()))
        throw std::runtime_error(at + in.quote_of_last_read_line() +
                                 ": one value per line: label k on line k + 1; a label column is not read");
    }
    const char* why = v < 0                    ? "conductivities must not be negative"
                      : electrodes && v == 0.0 ? "the electrodes must conduct"
                                               : nullptr;
    if (why)
      throw std::runtime_error(at + "line " + std::to_string(in.line_of_last_read()) + " gives " + subject + " the conductivity " + mesh_common::number_text(v) +
                               "; " + why);
    sigma.push_back(v);
  }
  in.close();
  return sigma;
}

}  // namespace

int main(int argc, char** argv) {
  // A damaged file read here is named in one line, and the run ends with status 1.
  mesh_common::set_fatal_exit_status(1);
  try {
    return mesh_common::run_tool("run_example", [&] {
      // 1. Options, and the inputs they name.
      const Options o = parse_options(argc, argv);
      if (o.help) {
        std::cout << help_text();
        return;
      }
      require_readable("--mesh", o.mesh, o.mesh + ".node");
      require_readable("--mesh", o.mesh, o.mesh + ".ele");
      require_readable("--sigma", o.sigma, o.sigma);
      // 2. The run's setup; the working folder must be one it can create and write into.
      RunSetup setup;
      setup.node_file = o.mesh + ".node";
      setup.ele_file = o.mesh + ".ele";
      setup.conductivities = read_conductivities(o.sigma);
      require_usable_folder("--work", o.work);
      // The head must be one of the example's convention: millimetres, label 1 outside.
      check_head_convention(o.mesh, setup.node_file, setup.ele_file);
      setup.conductivity_source = o.sigma;
      setup.choose_electrodes = disc_electrodes(o.electrodes, o.radius);
      setup.thickness = o.thickness;
      setup.current_mA = o.current;
      setup.electrode_size = o.radius;
      setup.work_dir = std::filesystem::absolute(o.work);
      setup.bin_dir = own_bin_dir();
      // 3. Every tool in order, with the electrodes added in between.
      const RunOutcome outcome = run_pipeline(setup);
      // 4. The currents the electrodes carry: +I into electrode 1, -I out of electrode 2.
      const ElectrodeCurrents currents = electrode_currents(setup, outcome);
      check_carried_currents(setup, currents);
      // 5. Summary.
      const std::string summary = summary_text(setup, outcome, currents);
      std::cout << summary;
      write_summary(setup, summary);
      // 6. Files for viewing: cortex and volume VTU, picture of cortex |E| from above and from front-above.
      if (o.views) {
        write_result_files(setup, outcome, {{{0, 0, 1}, {0, 1, 0}}, {{0, -1, 0.8}, {0, 0, 1}}});
        std::cout << "Results in " << setup.work_dir.string() << ": cortex.vtu, volume.vtu, cortex_E.png\n";
      }
    });
  } catch (const std::exception& e) {
    std::cerr << "run_example: " << e.what() << "\n";
    return 1;
  }
}
