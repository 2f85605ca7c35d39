// The unpacker against archives made here, hostile ones included, run as the page runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bin/unpack.h"
#include "common/process_runner.h"
#include "common/temp_folder.h"
#include "fixtures/tar_builder.h"

namespace {

namespace fs = std::filesystem;

// Every path below root, relative to it, sorted.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  // The walk uses the error_code forms, so a missing root gives an empty list instead of an
  // exception. Symbolic links are listed but not followed, which is the iterator's default.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    out.push_back(fs::relative(it->path(), root).string());
  }
  // Directory order is not defined; sorting makes two listings comparable.
  std::sort(out.begin(), out.end());
  return out;
}

// -1 differs from the codes 0, 1 and 2 that the tests expect, so an unfilled result cannot pass
// for one of them.
struct SRun {
  int exitCode = -1;
  std::string output;
};

// Starts the real program, so exit code and messages are tested along with the unpacking. A run
// that ends in any way but a normal exit fails the test here, before the caller looks at the code.
SRun RunOstrell(const std::vector<std::string>& args) {
  tessaly::SProcessRequest request;
  request.program = OSTRELL_PATH;
  request.args = args;
  request.timeout = std::chrono::seconds(30);
  const tessaly::SProcessResult r = tessaly::CPosixProcessRunner().Run(request);
  EXPECT_EQ(r.outcome, tessaly::EProcessOutcome::Exited) << r.output;
  return {r.exit_code, r.output};
}

// Each test gets a fixture of its own and with it a new m_tmp, so no test sees another's files.
class UnpackTest : public ::testing::Test {
 protected:
  // The archive lies in work/, is unpacked into work/out; everything else of the temporary
  // folder must stay as it was.
  std::string Archive(const std::string& bytes) { return m_tmp.Write("work/maintain_10.0.0.1.log.tar.gz", bytes); }
  std::string Out() const { return m_tmp.Join("work/out"); }
  CTempFolder m_tmp;
};

TEST_F(UnpackTest, ASoundArchiveIsWrittenWholeIntoItsFolder) {
  // Large enough that the content has to pass through the unpacker in full, and compared whole
  // below.
  const std::string big(300000, 'x');
  const std::string archive = Archive(BuildTarGz({
      {"manipulate.log", "", STarEntry::Folder},
      {"manipulate.log/ifconfig", "inet addr:10.0.0.1\n"},
      {"manipulate.log/./keldoslog/log/big", big},
      {"manipulate.log/ifcfg-bond0", ""},
      {"manipulate.log/link", "", STarEntry::Symlink, "keldoslog/log/big"},
  }));
  // No folder is named, so the program must derive it: the archive's path without ".tar.gz".
  const SRun run = RunOstrell({archive});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string folder = m_tmp.Join("work/maintain_10.0.0.1.log");
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/ifconfig"), "inet addr:10.0.0.1\n");
  // The entry was stored with "/./" in its name; it must land at the plain path.
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/keldoslog/log/big"), big);
  // Reads the link itself, not what it points to, so the stored target must be kept word for word.
  EXPECT_EQ(fs::read_symlink(folder + "/manipulate.log/link"), "keldoslog/log/big");
  // A second run over the same folder replaces what the first wrote.
  EXPECT_EQ(RunOstrell({archive, folder}).exitCode, 0);
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/ifconfig"), "inet addr:10.0.0.1\n");
}

TEST_F(UnpackTest, HostileArchivesAreRefusedAndNothingLandsOutsideTheFolder) {
  // Lies beside work/, so the link target "../../victim.txt" seen from work/out leads exactly
  // here.
  const std::string outsideFile = m_tmp.Write("victim.txt", "keep");
  const std::string good = "manipulate.log/ifconfig";
  // Each case must be refused for one reason. In the total case both entries of 3000 bytes fit
  // under 4096 alone, and only their sum of 6000 is too much. In the case of a file through a link
  // the target "sub" stays inside the folder, so it is the entry "d/x" behind it that must be
  // refused.
  struct SCase {
    const char* what;
    std::vector<STarEntry> entries;
    std::vector<std::string> args;  // before the archive
    bool cut = false;               // the gzip stream loses its end
  } cases[] = {
      {"dot-dot", {{good, "a"}, {"../x", "evil"}}, {}, false},
      {"nested dot-dot", {{"manipulate.log/../../x", "evil"}}, {}, false},
      {"absolute", {{m_tmp.Join("abs.txt"), "evil"}}, {}, false},
      {"link out", {{"l", "", STarEntry::Symlink, "../../victim.txt"}, {"l", "evil"}}, {}, false},
      {"absolute link", {{"l", "", STarEntry::Symlink, outsideFile}}, {}, false},
      {"link, then a file through it", {{"d", "", STarEntry::Symlink, "sub"}, {"d/x", "evil"}}, {}, false},
      {"hard link", {{"h", "", STarEntry::Hardlink, outsideFile}}, {}, false},
      {"device", {{"null", "", STarEntry::CharDevice}}, {}, false},
      {"fifo", {{"pipe", "", STarEntry::Fifo}}, {}, false},
      {"entry over the cap", {{good, std::string(5000, 'y')}}, {"--max-entry", "4096"}, false},
      {"total over the cap", {{"a", std::string(3000, 'a')}, {"b", std::string(3000, 'b')}}, {"--max-total", "4096"}, false},
      {"cut gzip", {{good, std::string(200000, 'z')}}, {}, true},
      {"not an archive", {}, {}, true},
  };
  for (SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Clears what the previous case left, but not victim.txt, which all cases share.
    fs::remove_all(m_tmp.Join("work"), ec);
    // A case without entries stands for a file that is no gzip stream at all; its cut flag has no
    // effect.
    std::string bytes = c.entries.empty() ? std::string("plain text, no archive") : BuildTarGz(c.entries);
    // Half of the compressed bytes are kept, so the stream begins well and breaks off in the
    // middle.
    if (c.cut && !c.entries.empty()) bytes.resize(bytes.size() / 2);
    std::vector<std::string> args = c.args;
    args.push_back(Archive(bytes));
    args.push_back(Out());
    // Must be taken after Archive() has written its file, or the archive itself would count as a
    // stray path.
    const std::vector<std::string> before = Tree(m_tmp.Path());
    const SRun run = RunOstrell(args);
    // 2 is the code for an archive that cannot be unpacked; a wrong command line gives 1.
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("ostrell: "), std::string::npos);
    EXPECT_EQ(CTempFolder::Read(outsideFile), "keep");
    for (const std::string& path : Tree(m_tmp.Path())) {
      // New paths are allowed only below work/out, since a refused archive may leave entries
      // written before the bad one. rfind with position 0 matches only at the start of the path.
      const bool known = std::find(before.begin(), before.end(), path) != before.end();
      EXPECT_TRUE(known || path.rfind("work/out", 0) == 0) << path;
    }
  }
}

TEST_F(UnpackTest, CommandLineAndNames) {
  EXPECT_EQ(RunOstrell({}).exitCode, 1);
  EXPECT_EQ(RunOstrell({"--max-entry", "-5", "a.tar.gz"}).exitCode, 1);
  EXPECT_EQ(RunOstrell({"a", "b", "c"}).exitCode, 1);
  // The command line is in order and only the file is missing, so this is 2 and not 1.
  EXPECT_EQ(RunOstrell({m_tmp.Join("missing.tar.gz")}).exitCode, 2);

  EXPECT_EQ(unpack::DefaultFolder("/l/maintain_1.2.3.4.log.tar.gz"), "/l/maintain_1.2.3.4.log");
  // ".." counts only as a whole part of the path: "a/..b" is an ordinary name, while "a/../b" is
  // refused although it would end up inside the folder.
  const struct {
    const char* name;
    bool safe;
  } names[] = {{"a/b", true}, {"./a", true}, {"a/..b", true}, {"", false}, {"/a", false}, {"a/../b", false}, {"..", false}};
  for (const auto& n : names) EXPECT_EQ(unpack::IsSafeEntryName(n.name), n.safe) << n.name;
  EXPECT_TRUE(unpack::IsSafeLinkTarget("x/y"));
  // Link targets follow the same rule on ".." and on a leading slash, and "." alone is refused as
  // well.
  EXPECT_FALSE(unpack::IsSafeLinkTarget("x/../y"));
  EXPECT_FALSE(unpack::IsSafeLinkTarget("/etc"));
  EXPECT_FALSE(unpack::IsSafeLinkTarget("."));
}

}  // namespace
