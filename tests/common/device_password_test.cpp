/*
 * Checks how the default device password is stored, which files are accepted as its source, and
 * where it is looked up. Each test works in its own temporary folder. Saving and loading take an
 * explicit path or fall back to one built from the user's configuration folder, and a variable in
 * the environment outranks that file.
 */
#include "common/device_password.h"

#include <cstdlib>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace {

using tessaly::EPasswordState;

// Uses lstat so that a link is judged itself and not its target. A failed call gives 0, which
// matches neither mode expected below.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(DevicePassword, SavedPrivatelyAndReadBack) {
  CTempFolder dir;
  const std::string file = dir.Join("cfg/tessaly/device-password");
  EXPECT_EQ(tessaly::LoadDefaultDevicePassword(file).state, EPasswordState::NotSet);
  ASSERT_TRUE(tessaly::SaveDefaultDevicePassword(file, "s3cr3t"));
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(dir.Join("cfg/tessaly")), 0700u);
  const tessaly::SDefaultPassword p = tessaly::LoadDefaultDevicePassword(file);
  EXPECT_EQ(p.state, EPasswordState::Found);
  EXPECT_EQ(p.value, "s3cr3t");
  // A value with a line break is refused, and the password saved before it must survive.
  EXPECT_FALSE(tessaly::SaveDefaultDevicePassword(file, "two\nlines"));
  EXPECT_EQ(tessaly::LoadDefaultDevicePassword(file).value, "s3cr3t");
}

TEST(DevicePassword, FilesOthersCouldReadOrSwapAreNotUsed) {
  CTempFolder dir;
  const std::string open_file = dir.Write("open", "pw\n");
  ::chmod(open_file.c_str(), 0644);
  const std::string link = dir.Join("link");
  const std::string target = dir.Write("target", "pw\r\n");
  ::chmod(target.c_str(), 0600);
  std::filesystem::create_symlink(target, link);
  const std::string empty = dir.Write("empty", "\n");
  ::chmod(empty.c_str(), 0600);
  // The link points to a file that is accepted when named directly, so the link alone causes its
  // refusal. A file holding just a line break counts as no password.
  const struct {
    std::string file;
    EPasswordState state;
    std::string value;
  } cases[] = {
      {open_file, EPasswordState::UnsafeFile, ""},
      {link, EPasswordState::UnsafeFile, ""},
      {dir.Path(), EPasswordState::UnsafeFile, ""},
      {target, EPasswordState::Found, "pw"},
      {empty, EPasswordState::NotSet, ""},
  };
  for (const auto& c : cases) {
    const tessaly::SDefaultPassword p = tessaly::LoadDefaultDevicePassword(c.file);
    EXPECT_EQ(p.state, c.state) << c.file;
    EXPECT_EQ(p.value, c.value) << c.file;
  }
}

TEST(DevicePassword, EnvironmentComesBeforeTheFile) {
  CTempFolder dir;
  ::setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
  EXPECT_EQ(tessaly::DefaultDevicePasswordFile(), dir.Path() + "/tessaly/device-password");
  ASSERT_TRUE(tessaly::SaveDefaultDevicePassword("from-file"));
  ::unsetenv(tessaly::kDevicePasswordVariable);
  // The variable was cleared first; otherwise it would hide the file.
  EXPECT_EQ(tessaly::LoadDefaultDevicePassword().value, "from-file");
  ::setenv(tessaly::kDevicePasswordVariable, "from-env", 1);
  EXPECT_EQ(tessaly::LoadDefaultDevicePassword().value, "from-env");
  ::unsetenv(tessaly::kDevicePasswordVariable);
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
