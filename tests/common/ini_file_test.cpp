/*
 * Checks the INI reader and writer, from single values in memory up to real files with odd types,
 * modes and sizes. Most tests parse bytes with code page 936, look values up as UTF-8 text, and
 * compare the bytes after a write with the exact file expected. Bytes that form valid UTF-8 are
 * read as such, and the code page serves for the rest. The file tests add the rules for what may
 * be read or replaced: whatever cannot be read whole gives defaults and refuses writes, while a
 * missing file may be created.
 */
#include "common/ini_file.h"

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

using tessaly::CIniFile;

const std::string kGbkZhong = "\xD6\xD0";      // 中 in code page 936
const std::string kUtf8Zhong = "\xE4\xB8\xAD";  // 中 in UTF-8

struct SReadCase {
  const char* what;
  std::string file;
  std::string section, key, def;
  // Counts the closing NUL as the Windows call does, so 4 leaves room for "abc" and 0 for nothing.
  size_t buffer;
  std::string expected;
};

TEST(IniFile, ReadsStringsAsThePrivateProfileDoes) {
  const std::string long_value(300, 'a');
  // In the pair \xB0\x5D the second byte equals ']', and in \x81\x41 it equals 'A'. Headers must
  // therefore be parsed and case folded by character; working on single bytes would end the first
  // name early and confuse the second with another character. In the case with a buffer of 6, five
  // bytes remain, which hold one three-byte character and not a part of the next.
  const SReadCase cases[] = {
      {"names ignore ASCII case", "[Sec]\r\nKey=Value\r\n", "sEC", "kEY", "d", 256, "Value"},
      {"first key wins", "[s]\nk=1\nk=2\n", "s", "k", "d", 256, "1"},
      {"first section wins", "[s]\nk=1\n[S]\nk=2\nj=3\n", "s", "j", "d", 256, "d"},
      {"blanks trimmed", "[ s ]\n \t k  =  v v \t\n", "s", "k", "d", 256, "v v"},
      {"double quotes dropped", "[s]\nk=\"  a  \"\n", "s", "k", "d", 256, "  a  "},
      {"single quotes dropped", "[s]\nk='b'\n", "s", "k", "d", 256, "b"},
      {"unmatched quote kept", "[s]\nk=\"c\n", "s", "k", "d", 256, "\"c"},
      {"empty quotes read empty", "[s]\nk=\"\"\n", "s", "k", "d", 256, ""},
      {"empty value is not the default", "[s]\nk=\n", "s", "k", "d", 256, ""},
      {"missing key gives default", "[s]\nk=1\n", "s", "x", "dflt", 256, "dflt"},
      {"missing section gives default", "[s]\nk=1\n", "t", "k", "dflt", 256, "dflt"},
      {"default loses trailing blanks", "", "s", "k", "d  ", 256, "d"},
      {"comment line is no key", "[s]\n;k=1\n", "s", "k", "d", 256, "d"},
      {"key before any section belongs to none", "k=1\n[s]\n", "s", "k", "d", 256, "d"},
      {"line without = is no key", "[s]\nk\nk=2\n", "s", "k", "d", 256, "2"},
      {"unclosed header is no section", "[s\nk=1\n", "s", "k", "d", 256, "d"},
      {"key line spans the next header only", "[a]\nk=1\n[b]\n", "b", "k", "d", 256, "d"},
      {"255-byte cut", "[s]\nk=" + long_value + "\n", "s", "k", "", 256, std::string(255, 'a')},
      {"small buffer", "[s]\nk=abcdef\n", "s", "k", "", 4, "abc"},
      {"zero buffer", "[s]\nk=abcdef\n", "s", "k", "", 0, ""},
      {"cut keeps whole characters", "[s]\nk=" + kUtf8Zhong + kUtf8Zhong + "\n", "s", "k", "", 6, kUtf8Zhong},
      {"NUL ends the value", std::string("[s]\nk=ab\0cd\n", 12), "s", "k", "", 256, "ab"},
      {"GBK file decoded", "[" + kGbkZhong + "]\r\npath=D:\\" + kGbkZhong + "\r\n", kUtf8Zhong, "PATH", "", 256,
       "D:\\" + kUtf8Zhong},
      {"a pair's second byte is no bracket", "[\xB0\x5D]\r\nk=1\r\n", "\xE7\x99\xA9", "k", "d", 256, "1"},
      {"a pair's second byte is no letter to fold", "[\x81\x41]\r\nk=1\r\n", "\xE4\xB9\xA4", "k", "d", 256, "d"},
      {"UTF-8 file taken as it is", "[s]\r\nk=" + kUtf8Zhong + "\r\n", "s", "k", "", 256, kUtf8Zhong},
      {"byte-order mark dropped", "\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "", 256, "1"},
  };
  for (const SReadCase& c : cases) {
    const CIniFile ini = CIniFile::FromBytes(c.file, 936);
    EXPECT_EQ(ini.GetString(c.section, c.key, c.def, c.buffer), c.expected) << c.what;
  }
}

// Digits are read up to the first other character, so "12abc" gives 12 and "0x10" gives 0. Numbers
// out of range stop at the limits of int instead of wrapping round.
TEST(IniFile, ReadsIntegers) {
  const struct {
    std::string value;
    int expected;
  } cases[] = {
      {"12", 12},    {" 7", 7},          {"-1", -1},           {"+5", 5},       {"12abc", 12},
      {"abc", 0},    {"0x10", 0},        {"\"3\"", 3},         {"99999999999", INT_MAX},
      {"-99999999999", INT_MIN},
  };
  for (const auto& c : cases) {
    const CIniFile ini = CIniFile::FromBytes("[s]\nn=" + c.value + "\n", 936);
    // Text without digits gives 0, not the default of 42.
    EXPECT_EQ(ini.GetInt("S", "N", 42), c.expected) << c.value;
  }
  const CIniFile ini = CIniFile::FromBytes("[s]\nempty=\n", 936);
  // An empty value counts as absent for integers, whereas GetString returns it as an empty string.
  EXPECT_EQ(ini.GetInt("s", "empty", 42), 42);
  EXPECT_EQ(ini.GetInt("s", "absent", 42), 42);
  EXPECT_EQ(ini.GetInt("none", "n", -3), -3);
}

TEST(IniFile, ListsKeysOfTheFirstSectionOnce) {
  const CIniFile ini = CIniFile::FromBytes("[s]\nb=1\na=2\nB=3\n[S]\nc=4\n", 936);
  // Names come in file order with the first spelling. B repeats b, and c belongs to a second [S]
  // section, which lookups ignore.
  EXPECT_EQ(ini.KeyNames("s"), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(ini.HasSection("S"));
  EXPECT_TRUE(ini.KeyNames("t").empty());
}

struct SWriteCase {
  const char* what;
  std::string before;
  std::string section, key, value;
  std::string after;
};

TEST(IniFile, WritesKeepEveryOtherLine) {
  // A replaced line is written anew as key=value, so the blanks around " Key = old " go while the
  // spelling "Key" stays. A new key goes before the blank lines that end its section. A last line
  // without a line end gets one before a section is added.
  const SWriteCase cases[] = {
      {"new file gets CR LF", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"value replaced, key spelling kept", "; c\r\n[S]\r\n Key = old \r\nother=1\r\n", "s", "KEY", "new",
       "; c\r\n[S]\r\nKey=new\r\nother=1\r\n"},
      {"key added at the end of its section", "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n", "a", "c", "3",
       "[A]\r\na=1\r\nc=3\r\n\r\n[B]\r\nb=2\r\n"},
      {"section added, LF file stays LF", "[A]\na=1", "B", "b", "2", "[A]\na=1\n\n[B]\nb=2\n"},
      {"GBK file written in GBK", "[A]\r\nx=" + kGbkZhong + "\r\n", "A", "path", "/" + kUtf8Zhong,
       "[A]\r\nx=" + kGbkZhong + "\r\npath=/" + kGbkZhong + "\r\n"},
      {"UTF-8 file stays UTF-8", "[A]\r\nx=" + kUtf8Zhong + "\r\n", "A", "x", kUtf8Zhong + "2",
       "[A]\r\nx=" + kUtf8Zhong + "2\r\n"},
      {"undecodable line kept byte for byte", "[A]\r\nx=\xFF\x01\r\n", "A", "y", "1", "[A]\r\nx=\xFF\x01\r\ny=1\r\n"},
  };
  for (const SWriteCase& c : cases) {
    CIniFile ini = CIniFile::FromBytes(c.before, 936);
    EXPECT_TRUE(ini.SetString(c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(ini.Bytes(), c.after) << c.what;
  }
}

TEST(IniFile, RefusesWritesThatWouldBreakTheFile) {
  // The file is plain ASCII, so new text has to fit code page 936. The last value is a character
  // that page lacks, and it is refused rather than replaced by a substitute.
  const std::string before = "[A]\r\na=1\r\n";
  const struct {
    const char* what;
    std::string section, key, value;
  } cases[] = {
      {"line break in value", "A", "a", "x\r\n[B]\r\nb=2"},
      {"bracket in section", "A]x", "a", "1"},
      {"= in key", "A", "a=b", "1"},
      {"empty key", "A", "", "1"},
      {"not in the code page", "A", "a", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    CIniFile ini = CIniFile::FromBytes(before, 936);
    EXPECT_FALSE(ini.SetString(c.section, c.key, c.value)) << c.what;
    // A refused write must leave the object as it was, with no section or key half added.
    EXPECT_EQ(ini.Bytes(), before) << c.what;
  }
}

TEST(IniFile, MalformedAndBinaryFilesGiveDefaults) {
  std::string binary;
  // 7919 is odd, so its multiples run through all 256 byte values in every 256 steps. The 4096
  // bytes hold each value 16 times and are the same on every run.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  const std::string cases[] = {binary, "[", "]", "=", "[]\n=\n[=]\n", std::string(3, '\0'), "\r\r\r\n\n[s"};
  for (const std::string& bytes : cases) {
    CIniFile ini = CIniFile::FromBytes(bytes, 936);
    EXPECT_EQ(ini.GetString("s", "k", "d"), "d");
    EXPECT_EQ(ini.GetInt("s", "k", 5), 5);
    ini.SetString("s", "k", "v");
    // Parsing the written bytes again shows that the new section stands on lines of its own, even
    // after an unclosed "[s" at the end of the file.
    EXPECT_EQ(CIniFile::FromBytes(ini.Bytes(), 936).GetString("s", "k", "d"), "v");
  }
}

TEST(IniFile, FileRoundTripKeepsModeAndMissingFileGivesDefaults) {
  CTempFolder dir;
  EXPECT_EQ(tessaly::ReadIniString(dir.Join("none.ini"), "s", "k", "d", 936), "d");
  EXPECT_EQ(tessaly::ReadIniInt(dir.Path(), "s", "k", 9, 936), 9);  // a folder reads as nothing

  const std::string path = dir.Write("a.ini", "[keep]\r\nz=1\r\n");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(tessaly::WriteIniString(path, "DOWNLOADPATH", "path", "/data/" + kUtf8Zhong, 936));
  // The old file is ASCII and fits either encoding, so the code page decides and the character is
  // stored as the two bytes D6 D0.
  EXPECT_EQ(CTempFolder::Read(path), "[keep]\r\nz=1\r\n\r\n[DOWNLOADPATH]\r\npath=/data/" + kGbkZhong + "\r\n");
  EXPECT_EQ(tessaly::ReadIniString(path, "downloadpath", "PATH", "", 936), "/data/" + kUtf8Zhong);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // A write that replaced the file with a new one without carrying the mode over would show up
  // here.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  // A missing file may be created, but a missing folder is not.
  EXPECT_FALSE(tessaly::WriteIniString(dir.Join("no/such/folder.ini"), "s", "k", "v", 936));
}

// Root reads any file: the unreadable case runs as another user, as the engineer would.
class CAsOtherUser {
 public:
  CAsOtherUser() : m_root(::geteuid() == 0) {
    // Only the effective user id changes. The real id stays root, which is what allows the
    // destructor to switch back.
    if (m_root) m_switched = ::seteuid(65534) == 0;
  }
  ~CAsOtherUser() {
    if (m_switched) (void)::seteuid(0);
  }
  // Without root there is nothing to switch. A failed switch as root must stop the test, since
  // root could read the locked file after all.
  bool Ok() const { return !m_root || m_switched; }

 private:
  bool m_root;
  bool m_switched = false;
};

// Only a file that is not there counts as empty for a write: one that is there but cannot be read
// must keep its other sections.
TEST(IniFile, AFileThatCannotBeReadIsNeverReplaced) {
  CTempFolder dir;
  ::chmod(dir.Path().c_str(), 0777);  // the write itself could go through
  const std::string kept = "[DOWNLOADPATH]\r\npath=/a\r\n[SOFTVERSION]\r\nversion=V1\r\n";
  const std::string locked = dir.Write("locked.ini", kept);
  ::chmod(locked.c_str(), 0);
  const std::string fifo = dir.Join("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  ::mkdir(dir.Join("folder.ini").c_str(), 0777);
  {
    CAsOtherUser other;
    ASSERT_TRUE(other.Ok());
    // Three ways to be present but unreadable: no permission, a pipe, and a folder. For reading
    // they look like a missing file; for writing they must not.
    for (const std::string& path : {locked, fifo, dir.Join("folder.ini")}) {
      SCOPED_TRACE(path);
      EXPECT_EQ(tessaly::ReadIniString(path, "SOFTVERSION", "version", "d", 936), "d");  // reads as missing
      EXPECT_FALSE(tessaly::WriteIniString(path, "NEWLOGPATH", "path", "/b", 936));
    }
    // The same user can create a file in the same folder, so the refusals above come from the
    // targets and not from the folder's permissions.
    EXPECT_TRUE(tessaly::WriteIniString(dir.Join("new.ini"), "NEWLOGPATH", "path", "/b", 936));
  }
  EXPECT_EQ(CTempFolder::Read(locked), kept);
  // The four entries are locked.ini, fifo.ini, folder.ini and new.ini. A temporary file left by a
  // refused write would make a fifth.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 4);  // nothing written beside
  EXPECT_EQ(CTempFolder::Read(dir.Join("new.ini")), "[NEWLOGPATH]\r\npath=/b\r\n");
}

TEST(IniFile, PipesAndOversizedFilesAreNeverHungOnOrCutShort) {
  CTempFolder dir;
  const std::string fifo = dir.Join("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer comes, and there is none here, so
  // returning at all is part of the test.
  EXPECT_EQ(tessaly::ReadIniString(fifo, "s", "k", "d", 936), "d");

  // The key stands at the very front, so a reader that merely stopped at a limit would find "1".
  // Getting the default shows that the file is refused as a whole.
  const std::string big = dir.Write("big.ini", "[s]\r\nk=1\r\n" + std::string(17 * 1024 * 1024, ';'));
  EXPECT_EQ(tessaly::ReadIniString(big, "s", "k", "d", 936), "d");
  EXPECT_FALSE(tessaly::WriteIniString(big, "s", "k", "2", 936));
  // The two lines at the front take 10 bytes. A write based on a shortened copy would have changed
  // this size.
  EXPECT_EQ(std::filesystem::file_size(big), 17u * 1024 * 1024 + 10);
}

// A file up to the cap is read whole, to its last byte; one byte more and it is no settings file.
TEST(IniFile, FilesAtTheSizeCapReadWholeAndAboveItAsDefaults) {
  CTempFolder dir;
  constexpr size_t kCap = 16 * 1024 * 1024;
  const std::string tail = "[s]\nk=" + std::string(40, 'v') + "\n";
  for (const size_t size : {kCap, kCap + 1}) {
    SCOPED_TRACE(size);
    // One long comment line fills the file up to the wanted size: the tail has 47 bytes and the
    // line break before it one. The key is thus at the very end, where a lost byte would shorten
    // its value.
    std::string bytes(size - tail.size() - 1, ';');
    bytes += '\n' + tail;
    const std::string path = dir.Write("cap.ini", bytes);
    const CIniFile ini = CIniFile::Load(path, 936);
    EXPECT_EQ(ini.GetString("s", "k", "d"), size == kCap ? std::string(40, 'v') : "d");
    EXPECT_EQ(ini.HasSection("s"), size == kCap);
  }
}

// The 255-byte cut counts the bytes of the file, not of the text they become.
TEST(IniFile, ValueCutCountsTheFilesOwnBytes) {
  auto gbk = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += kGbkZhong;
    return s;
  };
  auto utf8 = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += kUtf8Zhong;
    return s;
  };
  // In code page 936 these characters take two bytes, so 128 of them need 256 and the cut falls
  // back to 127, or 254 bytes. A leading ASCII byte makes 127 pairs come to exactly 255. The
  // returned UTF-8 may be longer than the limit: 127 characters become 381 bytes.
  const struct {
    const char* what;
    std::string value;  // as the file holds it
    std::string expected;
  } cases[] = {
      {"100 characters, 200 bytes, fit", gbk(100), utf8(100)},
      {"127 characters, 254 bytes, fit", gbk(127), utf8(127)},
      {"128 characters are cut to 127", gbk(128), utf8(127)},
      {"an ASCII byte first: 255 bytes fit", "a" + gbk(130), "a" + utf8(127)},
      {"UTF-8 file: 85 characters, 255 bytes", utf8(90), utf8(85)},
  };
  for (const auto& c : cases) {
    const CIniFile ini = CIniFile::FromBytes("[s]\r\nk=" + c.value + "\r\n", 936);
    EXPECT_EQ(ini.GetString("s", "k", ""), c.expected) << c.what;
  }
}

// Reading keeps the file once and what indexes its lines; a file of empty lines costs little.
TEST(IniFile, LargeFileOfEmptyLinesLoadsInLittleMemory) {
  // Gives a field of the process status in kB, or -1 if it is absent. stol skips the blanks before
  // the number and stops at the unit.
  auto rss_kb = [](const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1L;
  };
  CTempFolder dir;
  // Almost 16 million lines, yet the file stays 6 bytes below the 16 MiB cap, so it is loaded and
  // not refused.
  const std::string path = dir.Write("empty.ini", std::string(16 * 1024 * 1024 - 16, '\n') + "[s]\nk=1\n");
  // Writing 5 resets the peak, so the peak after the load is the load's own.
  if (!(std::ofstream("/proc/self/clear_refs") << "5") || rss_kb("VmHWM:") < 0) GTEST_SKIP() << "no peak reset";
  const long before = rss_kb("VmRSS:");
  {
    const CIniFile ini = CIniFile::Load(path, 936);
    EXPECT_EQ(ini.GetString("s", "k", "d"), "1");
  }
  // The peak remains on record after the object is gone. 256 MiB over some 16 million lines allows
  // about 16 bytes a line, the file's own byte included, so a string object for each line would
  // not fit.
  EXPECT_LT(rss_kb("VmHWM:") - before, 256L * 1024);
}

}  // namespace
