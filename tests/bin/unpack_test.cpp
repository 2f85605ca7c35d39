// The unpacker against archives made here, hostile ones included, run as the page runs it.
#include <gtest/gtest.h>
#include <zlib.h>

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
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    out.push_back(fs::relative(it->path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The bytes as one gzip member; level 0 stores them as they are, so that a changed byte leaves a
// stream that inflates and only its CRC tells.
std::string Gzip(const std::string& bytes, int level = 6) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string Flipped(std::string bytes, size_t at) {
  if (at < bytes.size()) bytes[at] ^= 0x20;
  return bytes;
}

std::string Changed(const std::string& bytes, const std::string& text) {
  EXPECT_NE(bytes.find(text), std::string::npos);
  return Flipped(bytes, bytes.find(text));
}

struct SRun {
  int exitCode = -1;
  std::string output;
};

SRun RunOstrell(const std::vector<std::string>& args) {
  tessaly::SProcessRequest request;
  request.program = OSTRELL_PATH;
  request.args = args;
  request.timeout = std::chrono::seconds(30);
  const tessaly::SProcessResult r = tessaly::CPosixProcessRunner().Run(request);
  EXPECT_EQ(r.outcome, tessaly::EProcessOutcome::Exited) << r.output;
  return {r.exit_code, r.output};
}

class UnpackTest : public ::testing::Test {
 protected:
  // The archive lies in work/, is unpacked into work/out; everything else of the temporary
  // folder must stay as it was.
  std::string Archive(const std::string& bytes) { return m_tmp.Write("work/maintain_10.0.0.1.log.tar.gz", bytes); }
  std::string Out() const { return m_tmp.Join("work/out"); }
  CTempFolder m_tmp;
};

TEST_F(UnpackTest, ASoundArchiveIsWrittenWholeIntoItsFolder) {
  const std::string big(300000, 'x');
  const std::string archive = Archive(BuildTarGz({
      {"manipulate.log", "", STarEntry::Folder},
      {"manipulate.log/ifconfig", "inet addr:10.0.0.1\n"},
      {"manipulate.log/./keldoslog/log/big", big},
      {"manipulate.log/ifcfg-bond0", ""},
      {"manipulate.log/link", "", STarEntry::Symlink, "keldoslog/log/big"},
  }));
  const SRun run = RunOstrell({archive});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string folder = m_tmp.Join("work/maintain_10.0.0.1.log");
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/ifconfig"), "inet addr:10.0.0.1\n");
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/keldoslog/log/big"), big);
  EXPECT_EQ(fs::read_symlink(folder + "/manipulate.log/link"), "keldoslog/log/big");
  // A second run over the same folder replaces what the first wrote.
  EXPECT_EQ(RunOstrell({archive, folder}).exitCode, 0);
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/ifconfig"), "inet addr:10.0.0.1\n");
}

TEST_F(UnpackTest, HostileArchivesAreRefusedAndNothingLandsOutsideTheFolder) {
  const std::string outsideFile = m_tmp.Write("victim.txt", "keep");
  const std::string outsideFolder = m_tmp.Join("elsewhere");
  const std::string good = "manipulate.log/ifconfig";
  const std::string tar = BuildTar({{good, "inet addr:10.0.0.1\n"}});
  const std::string sound = BuildTarGz({{good, std::string(200000, 'z')}});
  struct SCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> args;  // before the archive
    int exitCode = 2;
    bool linkInOut = false;         // out/d is a link to a folder outside, left by an earlier run
  } cases[] = {
      {"dot-dot", BuildTarGz({{good, "a"}, {"../x", "evil"}}), {}},
      {"nested dot-dot", BuildTarGz({{"manipulate.log/../../x", "evil"}}), {}},
      {"absolute", BuildTarGz({{m_tmp.Join("abs.txt"), "evil"}}), {}},
      {"link out", BuildTarGz({{"l", "", STarEntry::Symlink, "../../victim.txt"}, {"l", "evil"}}), {}},
      {"absolute link", BuildTarGz({{"l", "", STarEntry::Symlink, outsideFile}}), {}},
      {"link, then a file through it", BuildTarGz({{"d", "", STarEntry::Symlink, "sub"}, {"d/x", "evil"}}), {}},
      {"hard link", BuildTarGz({{"h", "", STarEntry::Hardlink, outsideFile}}), {}},
      {"device", BuildTarGz({{"null", "", STarEntry::CharDevice}}), {}},
      {"fifo", BuildTarGz({{"pipe", "", STarEntry::Fifo}}), {}},
      {"entry over the cap", BuildTarGz({{good, std::string(5000, 'y')}}), {"--max-entry", "4096"}},
      {"entry of exactly the cap", BuildTarGz({{good, std::string(4096, 'y')}}), {"--max-entry", "4096"}, 0},
      {"entry one byte over the cap", BuildTarGz({{good, std::string(4097, 'y')}}), {"--max-entry", "4096"}},
      {"total over the cap", BuildTarGz({{"a", std::string(3000, 'a')}, {"b", std::string(3000, 'b')}}),
       {"--max-total", "4096"}},
      {"cut gzip", sound.substr(0, sound.size() / 2), {}},
      {"not an archive", "plain text, no archive", {}},
      {"changed bytes under a sound-looking gzip", Changed(Gzip(tar, 0), "inet addr"), {}},
      {"changed length", Flipped(Gzip(tar), Gzip(tar).size() - 4), {}},
      {"tar cut at a block boundary", Gzip(tar.substr(0, tar.find(std::string(1024, '\0'), 1024))), {}},
      {"plain tar", tar, {}},
      {"gzip of no tar", Gzip("plain text, no archive"), {}},
      {"a link planted in a reused folder is replaced, not followed", BuildTarGz({{"d/x", "new"}}), {}, 0, true},
  };
  for (SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(m_tmp.Join("work"), ec);
    fs::remove_all(outsideFolder, ec);
    fs::create_directories(outsideFolder);
    if (c.linkInOut) {
      fs::create_directories(Out());
      fs::create_directory_symlink(outsideFolder, Out() + "/d");
    }
    std::vector<std::string> args = c.args;
    args.push_back(Archive(c.bytes));
    args.push_back(Out());
    const std::vector<std::string> before = Tree(m_tmp.Path());
    const SRun run = RunOstrell(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    if (c.exitCode != 0) {
      EXPECT_NE(run.output.find("ostrell: "), std::string::npos);
    }
    EXPECT_EQ(CTempFolder::Read(outsideFile), "keep");
    EXPECT_TRUE(fs::is_empty(outsideFolder));
    for (const std::string& path : Tree(m_tmp.Path())) {
      const bool known = std::find(before.begin(), before.end(), path) != before.end();
      EXPECT_TRUE(known || path.rfind("work/out/", 0) == 0 || path == "work/out") << path;
    }
    if (c.linkInOut) {
      EXPECT_FALSE(fs::is_symlink(Out() + "/d"));
      EXPECT_EQ(CTempFolder::Read(Out() + "/d/x"), "new");
    }
  }
}

// An archive of a name unpacked before: the new tree takes the old one's place whole, the
// folder's other files stay, and one that fails leaves the earlier tree as it was.
TEST_F(UnpackTest, ASecondArchiveOfTheSameNameReplacesTheTreeOnlyWhenWhole) {
  const std::string folder = m_tmp.Join("work/maintain_10.0.0.1.log");
  const std::string first = BuildTarGz(
      {{"manipulate.log/sys_id", "OLD\n"}, {"manipulate.log/mdstat", "md0\n"}, {"extra/x", "old"}, {"note", "old"}});
  ASSERT_EQ(RunOstrell({Archive(first)}).exitCode, 0);
  m_tmp.Write("work/maintain_10.0.0.1.log/maintain_10.0.0.1.log.txt", "report");

  const std::string cut = BuildTarGz({{"manipulate.log/sys_id", std::string(300000, 'N')}});
  EXPECT_EQ(RunOstrell({Archive(cut.substr(0, cut.size() / 2))}).exitCode, 2);
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/sys_id"), "OLD\n");

  ASSERT_EQ(RunOstrell({Archive(BuildTarGz({{"manipulate.log/sys_id", "NEW\n"}}))}).exitCode, 0);
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/sys_id"), "NEW\n");
  EXPECT_FALSE(fs::exists(folder + "/manipulate.log/mdstat"));
  EXPECT_EQ(CTempFolder::Read(folder + "/maintain_10.0.0.1.log.txt"), "report");
  EXPECT_FALSE(fs::exists(folder + "/extra"));
  EXPECT_EQ(Tree(m_tmp.Join("work")),
            (std::vector<std::string>{"maintain_10.0.0.1.log", "maintain_10.0.0.1.log.tar.gz",
                                      "maintain_10.0.0.1.log/maintain_10.0.0.1.log.txt",
                                      "maintain_10.0.0.1.log/manipulate.log", "maintain_10.0.0.1.log/manipulate.log/sys_id",
                                      "maintain_10.0.0.1.log/note"}));
  // Record padding after the end blocks, and a gzip of several members, are whole archives.
  const std::string padded = BuildTar({{"manipulate.log/top", "Cpu\n"}});
  const std::string half = padded.substr(0, 512 * 3);
  EXPECT_EQ(RunOstrell({Archive(Gzip(half) + Gzip(padded.substr(half.size())))}).exitCode, 0);
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/top"), "Cpu\n");
}

TEST_F(UnpackTest, CommandLineAndNames) {
  EXPECT_EQ(RunOstrell({}).exitCode, 1);
  EXPECT_EQ(RunOstrell({"--max-entry", "-5", "a.tar.gz"}).exitCode, 1);
  EXPECT_EQ(RunOstrell({"a", "b", "c"}).exitCode, 1);
  EXPECT_EQ(RunOstrell({m_tmp.Join("missing.tar.gz")}).exitCode, 2);

  EXPECT_EQ(unpack::DefaultFolder("/l/maintain_1.2.3.4.log.tar.gz"), "/l/maintain_1.2.3.4.log");
  const struct {
    const char* name;
    bool safe;
  } names[] = {{"a/b", true}, {"./a", true}, {"a/..b", true}, {"", false}, {"/a", false}, {"a/../b", false}, {"..", false}};
  for (const auto& n : names) EXPECT_EQ(unpack::IsSafeEntryName(n.name), n.safe) << n.name;
  EXPECT_TRUE(unpack::IsSafeLinkTarget("x/y"));
  EXPECT_FALSE(unpack::IsSafeLinkTarget("x/../y"));
  EXPECT_FALSE(unpack::IsSafeLinkTarget("/etc"));
  EXPECT_FALSE(unpack::IsSafeLinkTarget("."));
}

}  // namespace
