// How tools replace their binary outputs: links followed, device nodes and FIFOs written in
// place, permissions and owner kept, and a group of outputs replaced all together or not at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "binary_output.hpp"
#include "dir_snapshot.hpp"
#include "tool_run.hpp"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

// A tool and the name under which it writes its output: convertMesh writes the run list's
// third name, findScalpFaces always temp1.bin.
struct Tool {
  const char* name;
  const char* output;
  void (*write_inputs)(const RunDir&, const std::string& output);
};

void convert_inputs(const RunDir& dir, const std::string& output) {
  // The third name of the run list is where convertMesh writes, so passing "null" or "to_null"
  // here moves its output onto the device node or the link in the device test.
  dir.write_filelist({"node.node", "ele.ele", output, "p.bin"});
  // A four-node, one-element mesh in text form, enough for convertMesh to finish with status 0.
  dir.write_text("node.node", "4 3 0 0\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 0 0 1\n");
  dir.write_text("ele.ele", "1 4 1\n1 1 2 3 4 1\n");
}

// The output argument goes unnamed because findScalpFaces writes temp1.bin whatever is passed, so
// only its input temp.bin is made.
void scalp_inputs(const RunDir& dir, const std::string&) {
  Bytes().i32(1).i32s({1, 2, 3, 4}).i32(7).save(dir / "temp.bin");
}

const Tool kConvert{"convertMesh", "out.bin", convert_inputs};
const Tool kScalpFaces{"findScalpFaces", "temp1.bin", scalp_inputs};

// What the tool writes to a plain new file.
std::vector<char> reference_output(const Tool& tool) {
  // A fresh folder with no links, FIFOs or old files, so the bytes read back are the plain result
  // that every other case is compared with.
  RunDir dir;
  tool.write_inputs(dir, tool.output);
  const ToolResult r = run_tool(tool.name, dir.path());
  // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void;
  // on failure the bytes are still returned and the caller's comparison fails too.
  EXPECT_EQ(r.status, 0) << r.err;
  return read_bytes(dir / tool.output);
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  // EXPECT for the same reason; a failed stat leaves the zeroed struct, so 0 comes back and the
  // caller's mode comparison fails visibly.
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode;
}

// ------------------------------------------------------------------ symbolic links

struct LinkCase {
  const char* what;
  const Tool* tool;
  std::vector<std::pair<std::string, std::string>> links;  // name -> link text ("@": absolute)
  std::string target;  // the file the chain ends at; empty when the run must fail
  bool target_exists;
  // Exit status expected from the tool; nonzero cases also expect the output path in the error
  // text.
  int status;
};

// Lets gtest print a failing case by its label instead of dumping the struct's bytes.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.what; }

class OutputLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OutputLinks, ReplaceChainEnd) {
  const LinkCase& c = GetParam();
  RunDir dir;
  c.tool->write_inputs(dir, c.tool->output);
  // "sub" and "data" are made for every case so the chains in the table can point into them, and
  // they appear in both snapshots.
  fs::create_directory(dir / "sub");
  fs::create_directory(dir / "data");
  // Old content is written before the snapshot, and its mode becomes what the replaced file must
  // keep.
  if (c.target_exists) dir.write_text(c.target, "old content");
  for (const auto& [name, text] : c.links)
    fs::create_symlink(text[0] == '@' ? (dir.path() / text.substr(1)).string() : text, dir / name);
  auto before = dir_snapshot(dir.path());
  // The umask can only be read by setting it; the next line puts the old value back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // An existing target must keep its own bits; a new one gets 0666 less the umask, e.g. 0644 under
  // umask 022.
  const mode_t want_mode = c.target_exists ? mode_of(dir / c.target) & 07777 : 0666 & ~mask;

  const ToolResult r = run_tool(c.tool->name, dir.path());
  ASSERT_EQ(r.status, c.status) << r.err;
  if (c.status != 0) {
    // The message must name the output as the run list gives it, dir/out.bin, not the end of the
    // chain.
    EXPECT_NE(r.err.find((dir / c.tool->output).string()), std::string::npos) << r.err;
  } else {
    // The reference run happens in a separate folder after the checked run, so it cannot touch
    // this folder.
    const std::vector<char> want = reference_output(*c.tool);
    EXPECT_EQ(read_bytes(dir / c.target), want);
    // Snapshot entries read "file " plus content, so only the target's entry is updated and every
    // link, folder and other file must match the state before the run.
    before[c.target] = "file " + std::string(want.begin(), want.end());
    EXPECT_EQ(mode_of(dir / c.target) & 07777, want_mode);
  }
  // The links stay links with their text; nothing else appears or changes.
  EXPECT_EQ(dir_snapshot(dir.path()), before);
}

// The last three cases end in a nonzero status with an empty target: a link loop, a link to a
// folder and a dangling link whose folder is missing each give their own status.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputLinks,
    ::testing::Values(
        LinkCase{"link", &kConvert, {{"out.bin", "data/real.bin"}}, "data/real.bin", true, 0},
        LinkCase{"chain_via_folder", &kConvert, {{"out.bin", "sub/l2"}, {"sub/l2", "../data/real.bin"}},
                 "data/real.bin", true, 0},
        LinkCase{"absolute", &kConvert, {{"out.bin", "@data/real.bin"}}, "data/real.bin", true, 0},
        LinkCase{"dangling_creates", &kConvert, {{"out.bin", "data/new.bin"}}, "data/new.bin", false, 0},
        LinkCase{"temp1_bin", &kScalpFaces, {{"temp1.bin", "data/real.bin"}}, "data/real.bin", true, 0},
        LinkCase{"loop", &kConvert, {{"out.bin", "l2"}, {"l2", "out.bin"}}, "", false, 30},
        LinkCase{"to_folder", &kConvert, {{"out.bin", "data"}}, "", false, 9},
        LinkCase{"dangling_no_folder", &kConvert, {{"out.bin", "none/new.bin"}}, "", false, 29}),
    case_name<LinkCase>);

// ------------------------------------------------------------------ device nodes and FIFOs

// Holds a FIFO open for reading and writing, so that a tool's write end opens at once and its
// few bytes wait in the pipe until read after the run.
class FifoHolder {
 public:
  // On Linux, O_RDWR makes this end both reader and writer, so the open does not wait for a peer;
  // O_NONBLOCK lets read_all stop once the pipe is empty instead of blocking.
  explicit FifoHolder(const fs::path& p) : fd_(::open(p.c_str(), O_RDWR | O_NONBLOCK)) {}
  ~FifoHolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  std::vector<char> read_all() const {
    std::vector<char> data;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd_, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    return data;
  }

 private:
  // -1 when open failed; ok() reports that, and the destructor then closes nothing.
  int fd_;
};

TEST(DeviceAndFifoOutputs, FifoIsWrittenInPlace) {
  // Both tools go through the same checks, convertMesh writing out.bin and findScalpFaces
  // temp1.bin.
  for (const Tool* tool : {&kConvert, &kScalpFaces}) {
    SCOPED_TRACE(tool->name);
    RunDir dir;
    tool->write_inputs(dir, tool->output);
    // The FIFO takes the output's place before the snapshot, so the final comparison fails if the
    // tool swaps in a regular file.
    ASSERT_EQ(::mkfifo((dir / tool->output).c_str(), 0600), 0);
    const auto before = dir_snapshot(dir.path());
    // Opened before the run; without a reader held open, the tool's open for writing would wait.
    const FifoHolder fifo(dir / tool->output);
    ASSERT_TRUE(fifo.ok());
    const ToolResult r = run_tool(tool->name, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // What sits in the pipe must equal what the tool writes to a plain new file.
    EXPECT_EQ(fifo.read_all(), reference_output(*tool));
    EXPECT_EQ(dir_snapshot(dir.path()), before);  // still a FIFO, no temporary left
  }
}

TEST(DeviceAndFifoOutputs, DeviceNodeIsWrittenInPlace) {
  // A null device of the run folder's own stands for /dev/null, directly and behind a link.
  for (const char* output : {"null", "to_null"}) {
    SCOPED_TRACE(output);
    RunDir dir;
    // The run list names "null" or "to_null" as the output, so the tool writes either to the node
    // itself or through the link.
    convert_inputs(dir, output);
    // mknod fails without the privilege; GTEST_SKIP then returns from the whole test on the first
    // pass of the loop.
    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
      GTEST_SKIP() << "creating a device node needs CAP_MKNOD";
    // A relative link in the same folder, made in both passes so the two snapshots agree.
    fs::create_symlink("null", dir / "to_null");
    const auto before = dir_snapshot(dir.path());
    const ToolResult r = run_tool("convertMesh", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "null").c_str(), &st), 0);
    // The path must still be a character device with the same device numbers, not a regular file
    // put in its place.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_EQ(dir_snapshot(dir.path()), before);
  }
}

// ------------------------------------------------------------------ permissions and owner

struct ModeCase {
  const char* what;
  int old_mode;  // -1: no old file
  mode_t umask;
  // When set, out.bin is a link to real.bin and the mode is checked on real.bin.
  bool via_link;
  // Expected permission bits after the run, compared under mask 07777.
  mode_t want;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.what; }

class OutputModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OutputModes, KeepBits) {
  const ModeCase& c = GetParam();
  RunDir dir;
  convert_inputs(dir, "out.bin");
  // The path that gets the content and mode checks: real.bin behind the link, or out.bin itself.
  const fs::path file = dir / (c.via_link ? "real.bin" : "out.bin");
  if (c.via_link) fs::create_symlink("real.bin", dir / "out.bin");
  if (c.old_mode >= 0) {
    // write_text takes a name relative to the run folder, hence the bare file name.
    dir.write_text(file.filename().string(), "old");
    ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.old_mode)), 0);
  }
  // The mask is set only around the run and restored at once, so the reference run and later tests
  // use the old mask.
  const mode_t old_mask = ::umask(c.umask);
  const ToolResult r = run_tool("convertMesh", dir.path());
  ::umask(old_mask);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_bytes(file), reference_output(kConvert));
  EXPECT_EQ(mode_of(file) & 07777, c.want);
}

// keeps_0604_any_umask shows old bits win over umask 077; the two new-file cases give 0666 & ~027
// = 0640 and 0666 & ~0 = 0666.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputModes,
    ::testing::Values(ModeCase{"keeps_0600", 0600, 022, false, 0600},
                      ModeCase{"keeps_0604_any_umask", 0604, 077, false, 0604},
                      ModeCase{"link_target_0640", 0640, 022, true, 0640},
                      ModeCase{"new_umask_027", -1, 027, false, 0640},
                      ModeCase{"new_umask_0", -1, 0, false, 0666}),
    case_name<ModeCase>);

TEST(OutputOwner, RootKeepsTheOldOwner) {
  // Only root can give a file to another owner, so the setup needs it.
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
  RunDir dir;
  convert_inputs(dir, "out.bin");
  dir.write_text("out.bin", "old");
  // Owner and group differ from root's 0, so keeping them cannot happen by chance.
  ASSERT_EQ(::chown((dir / "out.bin").c_str(), 1234, 5678), 0);
  const ToolResult r = run_tool("convertMesh", dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "out.bin").c_str(), &st), 0);
  // The replaced file must carry the old file's owner and group, not root's.
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
}

// ------------------------------------------------------------------ outputs replaced together

struct GroupCase {
  const char* what;
  bool first_exists;
  const char* folder_removed;  // "a" or "b": its folder goes after writing, so its rename fails
  // File name the error text must mention after "file not found".
  const char* failing_name;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.what; }

class ReplaceTogether : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ReplaceTogether, FailedRenameRollsBack) {
  const GroupCase& c = GetParam();
  RunDir dir;
  // Two folders, so each output's rename can be made to fail on its own.
  fs::create_directory(dir / "a");
  fs::create_directory(dir / "b");
  if (c.first_exists) dir.write_text("a/first.bin", "old first");
  dir.write_text("b/second.bin", "old second");
  const fs::path gone = dir / c.folder_removed;
  // Wrapped in a lambda so EXPECT_EXIT runs it in a child process; the filesystem changes it
  // leaves are then checked from the parent.
  const auto run = [&] {
    using mesh_common::BinaryOutput;
    BinaryOutput first = BinaryOutput::create(dir / "a" / "first.bin");
    BinaryOutput second = BinaryOutput::create(dir / "b" / "second.bin");
    first.write("new first", 9);
    second.write("new second", 10);
    fs::remove_all(gone);
    // replace_together receives the outputs as one group, first then second.
    BinaryOutput* const both[] = {&first, &second};
    mesh_common::replace_together(both);
  };
  // The child must exit with status 29 and print a message matching "file not found" followed by
  // the failing name.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(29), std::string("file not found.*") + c.failing_name);
  std::map<std::string, std::string> want;
  // A removed folder leaves no entries at all, so each expected entry depends on what still
  // exists.
  if (fs::exists(dir / "a")) want["a"] = "dir";
  if (fs::exists(dir / "b")) want["b"] = "dir";
  // With first_exists false no first.bin may remain: a newly made output whose partner failed must
  // be taken away again.
  if (c.first_exists && fs::exists(dir / "a")) want["a/first.bin"] = "file old first";
  if (fs::exists(dir / "b")) want["b/second.bin"] = "file old second";
  EXPECT_EQ(dir_snapshot(dir.path()), want);  // old content back, no temporary or kept copy left
}

// In second_fails_first_old, first.bin may already be in place when second.bin fails, and must
// return to "old first".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTogether,
    ::testing::Values(GroupCase{"second_fails_first_old", true, "b", "second.bin"},
                      GroupCase{"second_fails_first_new", false, "b", "second.bin"},
                      GroupCase{"first_fails", true, "a", "first.bin"}),
    case_name<GroupCase>);

}  // namespace
