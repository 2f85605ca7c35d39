// The unpacker against archives made here, hostile ones included, run as the page runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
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

// Every path below root with what it holds: a file's bytes, a link's target, "/" for a folder.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const std::string& path : Tree(root)) {
    const fs::path full = fs::path(root) / path;
    if (fs::is_symlink(full)) {
      out[path] = "-> " + fs::read_symlink(full).string();
    } else if (fs::is_directory(full)) {
      out[path] = "/";
    } else {
      out[path] = CTempFolder::Read(full.string());
    }
  }
  return out;
}

bool IsUnder(const std::string& path, const std::string& folder) {
  return path == folder || path.rfind(folder + "/", 0) == 0;
}

// What differs between two snapshots outside the folder (a path relative to their root).
std::vector<std::string> ChangedOutside(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after, const std::string& folder) {
  std::vector<std::string> changed;
  for (const auto* side : {&before, &after}) {
    for (const auto& [path, held] : *side) {
      if (folder.empty() || !IsUnder(path, folder)) {
        const auto& other = side == &before ? after : before;
        const auto it = other.find(path);
        if ((it == other.end() || it->second != held) &&
            std::find(changed.begin(), changed.end(), path) == changed.end())
          changed.push_back(path);
      }
    }
  }
  return changed;
}

// The tar's end-of-archive blocks: the first whole block of zeros after the first header.
size_t EndBlocksOf(const std::string& tar) {
  for (size_t at = 512; at + 512 <= tar.size(); at += 512) {
    if (tar.find_first_not_of('\0', at) >= at + 512) return at;
  }
  ADD_FAILURE() << "no end blocks";
  return tar.size();
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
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

// While it lives, what this process starts may hold no more than this many files open (0: as
// many as now).
class COpenFilesLimit {
 public:
  explicit COpenFilesLimit(rlim_t most) {
    if (most == 0 || ::getrlimit(RLIMIT_NOFILE, &m_before) != 0) return;
    rlimit lower = m_before;
    lower.rlim_cur = std::min(most, m_before.rlim_cur);
    m_bSet = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
  }
  ~COpenFilesLimit() {
    if (m_bSet) ::setrlimit(RLIMIT_NOFILE, &m_before);
  }
  COpenFilesLimit(const COpenFilesLimit&) = delete;
  COpenFilesLimit& operator=(const COpenFilesLimit&) = delete;

 private:
  rlimit m_before{};
  bool m_bSet = false;
};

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
  const std::string outsideFile = m_tmp.Write("victim.txt", "keep");
  const std::string outsideFolder = m_tmp.Join("elsewhere");
  const std::string good = "manipulate.log/ifconfig";
  const std::string tar = BuildTar({{good, "inet addr:10.0.0.1\n"}});
  const std::string sound = BuildTarGz({{good, std::string(200000, 'z')}});
  const size_t end = EndBlocksOf(tar);
  // A 10 KiB-record tar whose end blocks and padding run across the unpacker's 64 KiB output chunk.
  const std::string acrossChunk = BuildTar({{good, std::string(60000, 'p')}});
  // Folders nested deeper than the unpacker may hold files open.
  constexpr rlim_t kFewFiles = 64;
  std::string deepName = "manipulate.log/";
  for (int i = 0; i < 200; ++i) deepName += "d/";
  const std::string deep = BuildTar({{deepName + "f", "a"}});
  enum EAtOut {
    Nothing,
    EarlierUnpackWithLink,  // an earlier run's tree, out/d in it a link to a folder outside
    PlainFile,              // a file of the engineer's
    EngineersFolder,        // a folder of the engineer's, holding a file
    OwnTextOnly,            // a folder holding only out.txt, as the page's runs leave it
    DeepEarlierUnpack,      // an earlier run's tree, nested deeper than kFewFiles
  };
  struct SCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> args;  // before the archive
    int exitCode = 2;
    EAtOut atOut = Nothing;
    rlim_t openFiles = 0;  // the unpacker's limit of open files, 0: as the test's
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
      {"a link planted in a reused folder is replaced, not followed", BuildTarGz({{"d/x", "new"}}), {}, 0,
       EarlierUnpackWithLink},
      {"gzip trailer cut off", sound.substr(0, sound.size() - 8), {}},
      {"gzip trailer cut to 3 bytes", sound.substr(0, sound.size() - 5), {}},
      {"one end block", Gzip(tar.substr(0, end + 512)), {}},
      {"two end blocks and nothing after", Gzip(tar.substr(0, end + 1024)), {}, 0},
      {"padding across the output chunk", Gzip(acrossChunk), {}, 0},
      {"zeros after the end, as tar -b 4096 pads", Gzip(tar + std::string(4096 * 512 - tar.size(), '\0')), {}, 0},
      {"data after the end", Gzip(tar + "x"), {}},
      {"data after megabytes of zeros", Gzip(tar + std::string(3 << 20, '\0') + "x"), {}},
      {"hard link to an earlier file", BuildTarGz({{good, "a"}, {"h", "", STarEntry::Hardlink, good}}), {}, 0},
      {"hard link to a later file", BuildTarGz({{"h", "", STarEntry::Hardlink, good}, {good, "a"}}), {}},
      {"hard link out by dot-dot", BuildTarGz({{good, "a"}, {"h", "", STarEntry::Hardlink, "../victim.txt"}}), {}},
      {"hard link to an earlier folder", BuildTarGz({{"d", "", STarEntry::Folder}, {"h", "", STarEntry::Hardlink, "d"}}), {}},
      {"hard link to an earlier link",
       BuildTarGz({{good, "a"}, {"l", "", STarEntry::Symlink, good}, {"h", "", STarEntry::Hardlink, "l"}}), {}},
      {"hard link through a link",
       BuildTarGz({{good, "a"}, {"l", "", STarEntry::Symlink, "manipulate.log"}, {"h", "", STarEntry::Hardlink, "l/ifconfig"}}),
       {}},
      {"hard link to the mark of an earlier unpack", BuildTarGz({{"h", "", STarEntry::Hardlink, ".ostrell-unpack"}}), {}, 2,
       EarlierUnpackWithLink},
      {"an entry under the unpack's own mark", BuildTarGz({{".ostrell-unpack", "forged"}}), {}},
      {"entries of exactly the cap", BuildTarGz({{"d", "", STarEntry::Folder}, {"d/a", "a"}, {"l", "", STarEntry::Symlink, "d"}}),
       {"--max-entries", "3"}, 0},
      {"entries one over the cap",
       BuildTarGz({{"d", "", STarEntry::Folder}, {"d/a", "a"}, {"l", "", STarEntry::Symlink, "d"}, {"d/b", ""}}),
       {"--max-entries", "3"}},
      {"a plain file at the folder's path", BuildTarGz({{good, "a"}}), {}, 2, PlainFile},
      {"a folder of the engineer's at the folder's path", BuildTarGz({{good, "a"}}), {}, 2, EngineersFolder},
      {"a folder holding only its own text", BuildTarGz({{good, "a"}}), {}, 0, OwnTextOnly},
      {"a folder holding only its own text, which the archive holds too", BuildTarGz({{"out.txt", "a"}}), {}, 2,
       OwnTextOnly},
      {"a tree deeper than the open files allowed, refused at its end", Gzip(deep + "x"), {}, 2, Nothing, kFewFiles},
      {"a tree deeper than the open files allowed, replaced", BuildTarGz({{good, "a"}}), {}, 0, DeepEarlierUnpack,
       kFewFiles},
  };
  for (SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    fs::remove_all(m_tmp.Join("work"), ec);
    fs::remove_all(outsideFolder, ec);
    fs::create_directories(outsideFolder);
    switch (c.atOut) {
      case Nothing:
        break;
      case EarlierUnpackWithLink:
        ASSERT_EQ(RunOstrell({Archive(sound), Out()}).exitCode, 0);
        fs::create_directory_symlink(outsideFolder, Out() + "/d");
        break;
      case PlainFile:
        m_tmp.Write("work/out", "mine");
        break;
      case EngineersFolder:
        m_tmp.Write("work/out/notes.txt", "mine");
        break;
      case OwnTextOnly:
        m_tmp.Write("work/out/out.txt", "report");
        break;
      case DeepEarlierUnpack: {
        const COpenFilesLimit few(c.openFiles);
        ASSERT_EQ(RunOstrell({Archive(Gzip(deep)), Out()}).exitCode, 0);
        break;
      }
    }
    std::vector<std::string> args = c.args;
    args.push_back(Archive(c.bytes));
    args.push_back(Out());
    const std::map<std::string, std::string> before = Snapshot(m_tmp.Path());
    const SRun run = [&] {
      const COpenFilesLimit few(c.openFiles);
      return RunOstrell(args);
    }();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
    EXPECT_EQ(CTempFolder::Read(outsideFile), "keep");
    EXPECT_TRUE(fs::is_empty(outsideFolder));
    // A refused archive leaves everything as it was; a taken one changes nothing but its folder.
    const std::map<std::string, std::string> after = Snapshot(m_tmp.Path());
    if (c.exitCode != 0) {
      EXPECT_NE(run.output.find("ostrell: "), std::string::npos);
      EXPECT_EQ(ChangedOutside(before, after, ""), std::vector<std::string>{});
    } else {
      EXPECT_EQ(ChangedOutside(before, after, "work/out"), std::vector<std::string>{});
    }
    if (c.atOut == EarlierUnpackWithLink && c.exitCode == 0) {
      EXPECT_FALSE(fs::is_symlink(Out() + "/d"));
      EXPECT_EQ(CTempFolder::Read(Out() + "/d/x"), "new");
    }
    if (c.atOut == OwnTextOnly && c.exitCode == 0) {
      EXPECT_EQ(CTempFolder::Read(Out() + "/out.txt"), "report");
      EXPECT_EQ(CTempFolder::Read(Out() + "/" + good), "a");
    }
  }
}

// An archive of a name unpacked before: the new tree takes the old one's place whole, the
// folder's other files stay, and one that fails leaves the earlier tree as it was.
TEST_F(UnpackTest, ASecondArchiveOfTheSameNameReplacesTheTreeOnlyWhenWhole) {
  const std::string folder = m_tmp.Join("work/maintain_10.0.0.1.log");
  const std::string first = BuildTarGz({{"manipulate.log/sys_id", "OLD\n"},
                                        {"manipulate.log/mdstat", "md0\n"},
                                        {"extra/x", "old"},
                                        {"note", "old"},
                                        {"top", "old"}});
  ASSERT_EQ(RunOstrell({Archive(first)}).exitCode, 0);
  m_tmp.Write("work/maintain_10.0.0.1.log/maintain_10.0.0.1.log.txt", "report");

  const std::string cut = BuildTarGz({{"manipulate.log/sys_id", std::string(300000, 'N')}});
  EXPECT_EQ(RunOstrell({Archive(cut.substr(0, cut.size() / 2))}).exitCode, 2);
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/sys_id"), "OLD\n");

  ASSERT_EQ(RunOstrell({Archive(BuildTarGz({{"manipulate.log/sys_id", "NEW\n"}, {"top", "new"}}))}).exitCode, 0);
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/sys_id"), "NEW\n");
  // A top-level file of the new archive is never overwritten by the old tree's of that name.
  EXPECT_EQ(CTempFolder::Read(folder + "/top"), "new");
  EXPECT_FALSE(fs::exists(folder + "/manipulate.log/mdstat"));
  EXPECT_EQ(CTempFolder::Read(folder + "/maintain_10.0.0.1.log.txt"), "report");
  EXPECT_FALSE(fs::exists(folder + "/extra"));
  EXPECT_EQ(Tree(m_tmp.Join("work")),
            (std::vector<std::string>{"maintain_10.0.0.1.log", "maintain_10.0.0.1.log.tar.gz",
                                      "maintain_10.0.0.1.log/.ostrell-unpack",
                                      "maintain_10.0.0.1.log/maintain_10.0.0.1.log.txt",
                                      "maintain_10.0.0.1.log/manipulate.log", "maintain_10.0.0.1.log/manipulate.log/sys_id",
                                      "maintain_10.0.0.1.log/note", "maintain_10.0.0.1.log/top"}));
  // Record padding after the end blocks, and a gzip of several members, are whole archives.
  const std::string padded = BuildTar({{"manipulate.log/top", "Cpu\n"}});
  const std::string half = padded.substr(0, 512 * 3);
  EXPECT_EQ(RunOstrell({Archive(Gzip(half) + Gzip(padded.substr(half.size())))}).exitCode, 0);
  EXPECT_EQ(CTempFolder::Read(folder + "/manipulate.log/top"), "Cpu\n");
}

TEST_F(UnpackTest, CommandLineAndNames) {
  EXPECT_EQ(RunOstrell({}).exitCode, 1);
  EXPECT_EQ(RunOstrell({"--max-entry", "-5", "a.tar.gz"}).exitCode, 1);
  EXPECT_EQ(RunOstrell({"--max-entries", "many", "a.tar.gz"}).exitCode, 1);
  EXPECT_EQ(RunOstrell({"a", "b", "c"}).exitCode, 1);
  EXPECT_EQ(RunOstrell({m_tmp.Join("missing.tar.gz")}).exitCode, 2);
  // The folders above a folder given are made for it, and go again with an unpack that fails.
  const std::string sound = BuildTarGz({{"manipulate.log/sys_id", std::string(300000, 'S')}});
  EXPECT_EQ(RunOstrell({Archive(sound.substr(0, sound.size() / 2)), m_tmp.Join("new/deeper/out")}).exitCode, 2);
  EXPECT_FALSE(fs::exists(m_tmp.Join("new")));
  EXPECT_EQ(RunOstrell({Archive(sound), m_tmp.Join("new/deeper/out")}).exitCode, 0);
  EXPECT_TRUE(fs::exists(m_tmp.Join("new/deeper/out/manipulate.log/sys_id")));

  // Only the archive's own file name gives its folder, beside it.
  const struct {
    const char* archive;
    const char* folder;  // empty: none, refused
  } folders[] = {
      {"/l/maintain_1.2.3.4.log.tar.gz", "/l/maintain_1.2.3.4.log"},
      {"a/logs.tar.gz.d/dev.tar.gz", "a/logs.tar.gz.d/dev"},
      {"dev.tar.gz", "dev"},
      {"/l/x.tar.gz.tar.gz", "/l/x.tar.gz"},
      {"/l/notes", "/l/notes.d"},
      {"/l/.tar.gz", ""},
      {"/l/..tar.gz", ""},
      {"/l/...tar.gz", ""},
  };
  for (const auto& f : folders) EXPECT_EQ(unpack::DefaultFolder(f.archive), f.folder) << f.archive;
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

// A log folder as the engineer keeps it: earlier unpacks, result tables, folders and files of
// their own. Whatever archive lies in it, and whatever folder it is given, an unpack replaces
// nothing but that archive's own earlier unpack.
TEST_F(UnpackTest, NothingButTheArchivesOwnEarlierUnpackIsReplaced) {
  const std::string logs = m_tmp.Join("logs");
  const std::string device = BuildTarGz({{"manipulate.log/sys_id", "SN1\n"}});
  m_tmp.Write("logs/maintain_10.0.0.1.log.tar.gz", device);
  ASSERT_EQ(RunOstrell({logs + "/maintain_10.0.0.1.log.tar.gz"}).exitCode, 0);
  m_tmp.Write("logs/maintain_10.0.0.1.log/maintain_10.0.0.1.log.txt", "report 1");
  m_tmp.Write("logs/maintain_10.0.0.2.log.tar.gz", device);
  m_tmp.Write("logs/maintain_10.0.0.2.log/maintain_10.0.0.2.log.txt", "report 2");  // its analyser's
  m_tmp.Write("logs/20240101_101010_Dirode_Result/Dirode_Result.csv", "table 1");
  m_tmp.Write("logs/20240102_101010_Dirode_Result/Dirode_Result.csv", "table 2");
  m_tmp.Write("logs/x/notes.txt", "mine");
  m_tmp.Write("logs/plain", "mine");
  for (const char* name : {"x.tar.gz", "plain.tar.gz", ".tar.gz", "..tar.gz", "...tar.gz", "logs.tar.gz.d/dev.tar.gz"})
    m_tmp.Write(std::string("logs/") + name, device);

  const struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string said;    // part of the unpacker's message
    std::string folder;  // below m_tmp: the folder made or replaced
  } runs[] = {
      {"a name of only .tar.gz", {logs + "/.tar.gz"}, 2, "refused archive \"" + logs + "/.tar.gz\"", ""},
      {"the same into the log folder", {logs + "/.tar.gz", logs + "/"}, 2, "it holds the archive", ""},
      {"the same into the log folder, no separator", {logs + "/.tar.gz", logs}, 2, "it holds the archive", ""},
      {"into the folder above the log folder", {logs + "/x.tar.gz", m_tmp.Path()}, 2, "it holds the archive", ""},
      {"a name of only ..tar.gz", {logs + "/..tar.gz"}, 2, "refused archive", ""},
      {"a name of only ...tar.gz", {logs + "/...tar.gz"}, 2, "refused archive", ""},
      {"beside a folder of the engineer's", {logs + "/x.tar.gz"}, 2, "\"" + logs + "/x\"", ""},
      {"beside a file of the engineer's", {logs + "/plain.tar.gz"}, 2, "\"" + logs + "/plain\"", ""},
      {"into a result folder", {logs + "/x.tar.gz", logs + "/20240101_101010_Dirode_Result"}, 2, "Dirode_Result\"", ""},
      {"in a folder whose name holds .tar.gz", {logs + "/logs.tar.gz.d/dev.tar.gz"}, 0, "", "logs/logs.tar.gz.d/dev"},
      {"over its own earlier unpack", {logs + "/maintain_10.0.0.1.log.tar.gz"}, 0, "", "logs/maintain_10.0.0.1.log"},
      {"into the folder of its analyser's report", {logs + "/maintain_10.0.0.2.log.tar.gz"}, 0, "",
       "logs/maintain_10.0.0.2.log"},
  };
  for (const auto& r : runs) {
    SCOPED_TRACE(r.what);
    const std::map<std::string, std::string> before = Snapshot(m_tmp.Path());
    const SRun run = RunOstrell(r.args);
    EXPECT_EQ(run.exitCode, r.exitCode) << run.output;
    EXPECT_NE(run.output.find(r.said), std::string::npos) << run.output;
    EXPECT_EQ(ChangedOutside(before, Snapshot(m_tmp.Path()), r.folder), std::vector<std::string>{});
    if (!r.folder.empty()) {
      EXPECT_EQ(CTempFolder::Read(m_tmp.Join(r.folder) + "/manipulate.log/sys_id"), "SN1\n");
    }
  }
  EXPECT_EQ(CTempFolder::Read(logs + "/maintain_10.0.0.1.log/maintain_10.0.0.1.log.txt"), "report 1");
  EXPECT_EQ(CTempFolder::Read(logs + "/maintain_10.0.0.2.log/maintain_10.0.0.2.log.txt"), "report 2");
}

// Modes as tar gives them under the umask (a folder stays open to its owner, so that a later
// unpack can replace it), and hard links to files written before.
TEST_F(UnpackTest, ModesAndHardLinksAreAsTarGivesThem) {
  const std::string archive = Archive(BuildTarGz({
      {"manipulate.log", "", STarEntry::Folder, "", 0755},
      {"manipulate.log/ro", "", STarEntry::Folder, "", 0555},
      {"manipulate.log/ro/f", "f", STarEntry::File, "", 0444},
      {"manipulate.log/run", "#!", STarEntry::File, "", 0775},
      {"manipulate.log/secret", "s", STarEntry::File, "", 0600},
      {"implicit/f", "i"},
      {"manipulate.log/run.link", "", STarEntry::Hardlink, "manipulate.log/run"},
      {"./implicit/secret.link", "", STarEntry::Hardlink, "./manipulate.log/secret"},
      {"manipulate.log/secret", "", STarEntry::Hardlink, "manipulate.log/secret"},  // tar given a file twice
  }));
  const mode_t umask = ::umask(027);
  const SRun run = RunOstrell({archive});
  ::umask(umask);
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string folder = m_tmp.Join("work/maintain_10.0.0.1.log");
  const struct {
    const char* path;
    mode_t mode;
  } modes[] = {
      {"", 0750},          {"/manipulate.log", 0750},        {"/manipulate.log/ro", 0750},
      {"/manipulate.log/ro/f", 0440}, {"/manipulate.log/run", 0750}, {"/manipulate.log/secret", 0600},
      {"/implicit", 0750}, {"/implicit/f", 0640},
  };
  for (const auto& m : modes) EXPECT_EQ(ModeOf(folder + m.path), m.mode) << m.path;
  EXPECT_TRUE(fs::equivalent(folder + "/manipulate.log/run.link", folder + "/manipulate.log/run"));
  EXPECT_TRUE(fs::equivalent(folder + "/implicit/secret.link", folder + "/manipulate.log/secret"));
  EXPECT_EQ(CTempFolder::Read(folder + "/implicit/secret.link"), "s");
}

// Ended by a stop signal while it unpacks, the unpacker takes its partial folder away first.
TEST_F(UnpackTest, AStoppedUnpackLeavesNoPartialFolder) {
  // After the end blocks, 4 GiB of zeros in a few MB of gzip members keep the unpack going long
  // after its partial folder holds the archive's file; a stopped unpack never reads that far.
  std::string bytes = BuildTarGz({{"manipulate.log/sys_id", "SN\n"}});
  const std::string zeros = Gzip(std::string(16 << 20, '\0'), 9);
  for (int i = 0; i < 256; ++i) bytes += zeros;
  const std::string archive = Archive(bytes);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string program = OSTRELL_PATH;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(archive.c_str()), nullptr};
    // Started as the page starts it: whatever this test was started with, no signal held or ignored.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, stops;
    sigemptyset(&none);
    sigemptyset(&stops);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, s);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &stops);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // Until a partial folder holds the file: the unpack is under way, far from its end.
    bool underWay = false;
    int status = 0;
    for (int i = 0; i < 4000 && !underWay && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
      for (const std::string& path : Tree(m_tmp.Join("work")))
        underWay = underWay || (path.find(".part-") != std::string::npos && path.ends_with("/manipulate.log/sys_id"));
      if (!underWay) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(underWay);
    ::kill(pid, sig);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_EQ(Tree(m_tmp.Join("work")), std::vector<std::string>{"maintain_10.0.0.1.log.tar.gz"});
  }
}

}  // namespace
