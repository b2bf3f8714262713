// The settings file where it goes wrong: paths that must not be read (FIFOs,
// devices, folders, files over the bound, missing files), a file of many
// names, and saves that fail (a read-only folder, a full disk, a folder in
// the file's place), which must leave the old file whole and say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_store.h"
#include "settings/store_contents.h"
#include "support/system_fixtures.h"
#include "support/temp_dir.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// `pattern` with the path in the place of every "PATH".
std::string WithPath(std::string pattern, const std::string& path) {
  // The search goes on behind the inserted path, so a path that itself contains "PATH" is not
  // replaced again, which would never end. A match at 1 with a path of 5 characters continues at
  // 6.
  for (size_t at = pattern.find("PATH"); at != std::string::npos;
       at = pattern.find("PATH", at + path.size())) {
    pattern.replace(at, 4, path);
  }
  return pattern;
}

// A store as a program has it before it loads: two settings.
void AddTwo(SettingsStore& store) {
  store.Add("Delay", "20");
  store.Add("Echo", "1");
}
// What AddTwo leaves in a store, in the same order. Comparisons with it depend on the order, and
// the test of many names changes "Echo" through its index 1.
const Entries kTwo{{"Delay", "20"}, {"Echo", "1"}};

// What a Load run on a thread of its own did, if it came back.
struct LoadOutcome {
  // Set together with the other fields once Load has come back. While it is false, the rest holds
  // nothing but initial values, so tests must check it first.
  bool returned = false;
  bool loaded = false;
  SettingsFileResult result;
  Entries contents;
};

// Loads `path` over the two settings, waiting at most `patience`: a load that
// waits on a FIFO or reads a device forever fails the test instead of hanging
// it (its thread is left behind, with its own copy of everything it uses).
LoadOutcome LoadPromptly(const std::string& path) {
  constexpr auto kPatience = std::chrono::seconds(30);
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    LoadOutcome outcome;
  };
  // The thread's lambda holds its own copy of this pointer, so the mutex, the condition variable
  // and the outcome outlive this function when the wait gives up first.
  auto shared = std::make_shared<Shared>();
  std::thread([shared, path] {
    SettingsStore store;
    AddTwo(store);
    SettingsFileResult result;
    const bool loaded = store.Load(path.c_str(), &result);
    // Locked after Load has returned, not before it: a load that hangs must not hold the mutex,
    // since wait_for has to take it again before it can time out.
    std::lock_guard<std::mutex> hold(shared->mutex);
    shared->outcome = {true, loaded, result, Contents(store)};
    shared->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(shared->mutex);
  // The predicate covers a load that finishes before the wait begins, as well as spurious wakeups.
  // After a timeout `returned` is still false, and the outcome is copied while the lock is held.
  shared->done.wait_for(hold, kPatience, [&] { return shared->outcome.returned; });
  return shared->outcome;
}

// One path that Load must refuse. `make` runs inside the test, not when the cases are listed,
// because it needs the fixture's folder and pipe.
struct RefusalCase {
  const char* label;
  // Makes what the case loads inside `dir` and gives its path; none when this
  // system cannot make it (the case is skipped).
  std::optional<std::string> (*make)(const test::TempDir& dir, const test::UnmeasurableFile& pipe);
  SettingsFileStatus status;
  const char* reason;  // "PATH" stands for the path
};

// GoogleTest finds this by argument-dependent lookup and prints the label in its messages instead
// of the struct's raw bytes.
void PrintTo(const RefusalCase& refusal, std::ostream* out) {
  *out << refusal.label;
}

class SettingsLoadRefusalTest : public ::testing::TestWithParam<RefusalCase> {
 protected:
  test::TempDir dir;
  test::UnmeasurableFile pipe;
};

TEST_P(SettingsLoadRefusalTest, ReturnsAtOnceWithTheReasonAndChangesNothing) {
  const RefusalCase& refusal = GetParam();
  const std::optional<std::string> made = refusal.make(dir, pipe);
  if (!made) {
    GTEST_SKIP() << "this system cannot make the case";
  }
  const std::string& path = *made;
  const LoadOutcome outcome = LoadPromptly(path);
  // An ASSERT, because the checks after it compare fields that are filled in only when the load
  // came back.
  ASSERT_TRUE(outcome.returned) << "Load did not return";
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(outcome.result.status, refusal.status);
  EXPECT_EQ(outcome.result.reason, WithPath(refusal.reason, path));
  EXPECT_EQ(outcome.contents, kTwo);
}

std::optional<std::string> MissingFile(const test::TempDir& dir, const test::UnmeasurableFile&) {
  return dir.File("missing.ini");
}

// An empty string is a path to be tried. Returning std::nullopt here would skip the case instead.
std::optional<std::string> NoPath(const test::TempDir&, const test::UnmeasurableFile&) {
  return "";
}

std::optional<std::string> Folder(const test::TempDir& dir, const test::UnmeasurableFile&) {
  return dir.Path();
}

// Nothing opens the other end. On POSIX a plain blocking open for reading would wait for a writer,
// which is why the case goes through LoadPromptly.
std::optional<std::string> Fifo(const test::TempDir& dir, const test::UnmeasurableFile&) {
  const std::string path = dir.File("settings.ini");
  if (!test::MakeFifo(path)) {
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> Pipe(const test::TempDir&, const test::UnmeasurableFile& pipe) {
  return pipe.Path();
}

std::optional<std::string> Device(const test::TempDir&, const test::UnmeasurableFile&) {
  return test::DevicePath();
}

// A file of `size` bytes that would load as settings if it were read.
std::string FileOf(const test::TempDir& dir, size_t size) {
  std::string text = "[ Delay ]\n5\n";
  // The settings text takes 12 bytes and line feeds fill the rest, so the size can be hit exactly
  // without adding a setting. A `size` below 12 would cut the text itself.
  text.resize(size, '\n');
  const std::string path = dir.File("settings.ini");
  // EXPECT and not ASSERT: GoogleTest's ASSERT macros return without a value, so they do not
  // compile in a function that returns one.
  EXPECT_TRUE(test::WriteFile(path, text));
  return path;
}

std::optional<std::string> OneByteOverTheBound(const test::TempDir& dir,
                                               const test::UnmeasurableFile&) {
  // 1024 * 1024 + 1: the smallest size that is refused. AFileOfExactlyTheBoundIsRead covers the
  // byte below it.
  return FileOf(dir, 1048577);
}

std::optional<std::string> FiveMiB(const test::TempDir& dir, const test::UnmeasurableFile&) {
  return FileOf(dir, 5242880);
}

std::optional<std::string> UnreadableFile(const test::TempDir& dir, const test::UnmeasurableFile&) {
  // Where permissions do not bind, as for root, the file would open in spite of its mode and the
  // case would prove nothing, so it is skipped.
  if (!test::PermissionsBind()) {
    return std::nullopt;
  }
  const std::string path = FileOf(dir, 100);
  std::error_code error;
  fs::permissions(path, fs::perms::none, error);
  EXPECT_FALSE(error) << error.message();
  return path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLoadRefusalTest,
    ::testing::Values(
        RefusalCase{"Missing", MissingFile, SettingsFileStatus::Missing,
                    "cannot open settings file \"PATH\": No such file or directory"},
        RefusalCase{"EmptyPath", NoPath, SettingsFileStatus::Unreadable,
                    "the settings file's path is empty"},
        RefusalCase{"Folder", Folder, SettingsFileStatus::NotRegular,
                    "settings file \"PATH\" is a folder, not a regular file"},
        RefusalCase{"FifoWithoutWriter", Fifo, SettingsFileStatus::NotRegular,
                    "settings file \"PATH\" is not a regular file"},
        RefusalCase{"Pipe", Pipe, SettingsFileStatus::NotRegular,
                    "settings file \"PATH\" is not a regular file"},
        RefusalCase{"Device", Device, SettingsFileStatus::NotRegular,
                    "settings file \"PATH\" is not a regular file"},
        RefusalCase{"OneByteOverTheBound", OneByteOverTheBound, SettingsFileStatus::TooLarge,
                    "settings file \"PATH\" is 1048577 bytes; at most 1048576 bytes are read"},
        RefusalCase{"FiveMiB", FiveMiB, SettingsFileStatus::TooLarge,
                    "settings file \"PATH\" is 5242880 bytes; at most 1048576 bytes are read"},
        RefusalCase{"UnreadableFile", UnreadableFile, SettingsFileStatus::Unreadable,
                    "cannot open settings file \"PATH\": Permission denied"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
      // The label becomes the end of the test's name, so it must be unique among the cases and
      // hold only letters, digits and underscores.
      return std::string(param.param.label);
    });

// A null pointer needs a test of its own, because the cases above carry their path in a
// std::string, which cannot hold one.
TEST(SettingsLoadRefusal, NoPathAtAll) {
  SettingsStore store;
  AddTwo(store);
  SettingsFileResult result;
  EXPECT_FALSE(store.Load(nullptr, &result));
  EXPECT_EQ(result.status, SettingsFileStatus::Unreadable);
  EXPECT_EQ(result.reason, "no settings file was named");
  EXPECT_EQ(Contents(store), kTwo);
}

TEST(SettingsLoadBound, AFileOfExactlyTheBoundIsRead) {
  test::TempDir dir;
  const std::string path = FileOf(dir, 1048576);
  SettingsStore store;
  AddTwo(store);
  SettingsFileResult result;
  // Filled beforehand to show that a successful load clears the reason of an earlier failure. The
  // save test does the same.
  result.reason = "left over";
  EXPECT_TRUE(store.Load(path.c_str(), &result));
  EXPECT_EQ(result.status, SettingsFileStatus::Ok);
  EXPECT_EQ(result.reason, "");
  EXPECT_EQ(Contents(store), (Entries{{"Delay", "5"}, {"Echo", "1"}}));
}

// Four letters or digits per name: 100,000 distinct names and one-digit
// values make a file of 900,000 bytes, under the bound.
std::string ShortName(int number) {
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string name(4, '0');
  for (int place = 3; place >= 0; --place) {
    // Writes the number in base 36, last digit first. For 37, 37 % 36 = 1 goes to place 3 and 37 /
    // 36 = 1 to place 2, giving "0011". Four places hold 1,679,616 names, so 100,000 numbers stay
    // distinct.
    name[static_cast<size_t>(place)] = kDigits[number % 36];
    number /= 36;
  }
  return name;
}

TEST(SettingsLoadMany, AHundredThousandDistinctNamesLoadInFileOrder) {
  constexpr int kNames = 100000;
  std::string text;
  // The store's two settings come first, so name number i of the file is expected at index i + 2.
  Entries expected = kTwo;
  for (int i = 0; i < kNames; ++i) {
    const std::string name = ShortName(i);
    const std::string value(1, static_cast<char>('0' + i % 10));
    text += "[" + name + "]\n" + value + "\n";
    expected.emplace_back(name, value);
    // A name the store has, and one the file has already given, in between:
    // both are updated in place.
    if (i == kNames / 2) {
      text += "[Echo]\n0\n[0000]\nz\n";
    }
  }
  // Index 1 is "Echo" and index 2 is "0000", the name of number 0. Both get their second value in
  // the middle of the file, yet neither may move to the end or appear twice.
  expected[1].second = "0";
  expected[2].second = "z";
  ASSERT_LT(text.size(), 1048576u);

  test::TempDir dir;
  const std::string path = dir.File("settings.ini");
  ASSERT_TRUE(test::WriteFile(path, text));
  SettingsStore store;
  AddTwo(store);
  SettingsFileResult result;
  ASSERT_TRUE(store.Load(path.c_str(), &result)) << result.reason;
  ASSERT_EQ(store.Count(), kNames + 2);
  EXPECT_TRUE(Contents(store) == expected);
  // The last number, 99,999, lands at index 100,001, behind the two settings that were there
  // before the load.
  EXPECT_EQ(store.IndexOf(ShortName(kNames - 1).c_str()), kNames + 1);
}

class SettingsSaveFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `old` is what lies on disk, and `changed` exists only in memory until a test saves it. The
    // two differ in a value and in a name, so a save that goes through must alter the bytes.
    AddTwo(old);
    ASSERT_TRUE(old.Save(path.c_str()));
    oldBytes = test::ReadFile(path);
    ASSERT_FALSE(oldBytes.empty());
    AddTwo(changed);
    changed.Set("Delay", "99");
    changed.Add("N64 Rom Name", "/roms/game.z64");
  }

  // The old file is there as it was, and nothing else is.
  void ExpectOldFileAlone() {
    EXPECT_EQ(test::ReadFile(path), oldBytes);
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"settings.ini"});
  }

  test::TempDir dir;
  // Must stay declared after `dir`: members are initialized in the order of their declaration, and
  // this one calls into it.
  std::string path = dir.File("settings.ini");
  SettingsStore old;
  std::string oldBytes;
  SettingsStore changed;
};

TEST_F(SettingsSaveFailureTest, ASaveReplacesTheFileAndLeavesNothingBeside) {
  SettingsFileResult result;
  result.reason = "left over";
  ASSERT_TRUE(changed.Save(path.c_str(), &result));
  EXPECT_EQ(result.status, SettingsFileStatus::Ok);
  EXPECT_EQ(result.reason, "");
  EXPECT_EQ(test::ReadTextFile(path),
            "[ Delay ]\n99\n\n[ Echo ]\n1\n\n[ N64 Rom Name ]\n/roms/game.z64\n\n");
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsSaveFailureTest, ReadOnlyFolderKeepsTheOldFile) {
  if (!test::PermissionsBind()) {
    GTEST_SKIP() << "permissions do not bind this process (root, or Windows)";
  }
  std::error_code error;
  const fs::perms before = fs::status(dir.Path()).permissions();
  // Without the write bit no name can be created, removed or renamed in the folder, while the file
  // in it stays writable. A save that wrote straight into the old file would still succeed, so the
  // failure expected here rules that out.
  fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec, error);
  ASSERT_FALSE(error) << error.message();
  SettingsFileResult result;
  const bool saved = changed.Save(path.c_str(), &result);
  // Put back before any check, so that the folder's contents can be deleted afterwards whatever
  // the checks find.
  fs::permissions(dir.Path(), before, error);
  EXPECT_FALSE(saved);
  EXPECT_EQ(result.status, SettingsFileStatus::Unwritable);
  EXPECT_EQ(result.reason, WithPath("cannot save settings to \"PATH\": Permission denied", path));
  ExpectOldFileAlone();
}

TEST_F(SettingsSaveFailureTest, ReadOnlyFileIsNotReplaced) {
  if (!test::PermissionsBind()) {
    GTEST_SKIP() << "permissions do not bind this process (root, or Windows)";
  }
  std::error_code error;
  // The reverse of the read-only folder. On POSIX a rename over a file needs write permission on
  // the folder and not on the file, so the refusal has to come from a look at the file itself.
  fs::permissions(path, fs::perms::owner_read, error);
  ASSERT_FALSE(error) << error.message();
  SettingsFileResult result;
  EXPECT_FALSE(changed.Save(path.c_str(), &result));
  EXPECT_EQ(result.status, SettingsFileStatus::Unwritable);
  EXPECT_EQ(result.reason, WithPath("cannot save settings to \"PATH\": Permission denied", path));
  ExpectOldFileAlone();
}

struct FullDiskCase {
  const char* label;
  // Settings added to the new file: with more bytes than the stream's buffer
  // holds, the failure comes with a write; with fewer, with the flush.
  int added;
};

void PrintTo(const FullDiskCase& fullDisk, std::ostream* out) {
  *out << fullDisk.label;
}

// The base fixture is a plain Test without parameters; WithParamInterface adds GetParam() while
// SetUp and ExpectOldFileAlone are inherited.
class SettingsSaveFullDiskTest : public SettingsSaveFailureTest,
                                 public ::testing::WithParamInterface<FullDiskCase> {};

TEST_P(SettingsSaveFullDiskTest, KeepsTheOldFileWholeAndSaysWhy) {
  for (int i = 0; i < GetParam().added; ++i) {
    changed.AddInt(("Added " + std::to_string(i)).c_str(), i);
  }
  SettingsFileResult result;
  // Starts as true, so the check below can pass only if Save itself returned false.
  bool saved = true;
  {
    // No file of this process grows past 100 bytes, the new one included.
    test::FileSizeLimit limit(100);
    if (!limit.Active()) {
      GTEST_SKIP() << "this system cannot limit a file's size";
    }
    // Only this save runs under the limit, which ends with the block: the later save that must
    // succeed writes more than 100 bytes.
    saved = changed.Save(path.c_str(), &result);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(result.status, SettingsFileStatus::Unwritable);
  // Growing past a file size limit fails with EFBIG, where a disk that is really full gives
  // ENOSPC. The reason must end with the system's own text for that error.
  EXPECT_EQ(result.reason,
            WithPath("cannot save settings to \"PATH\": ", path) + std::strerror(EFBIG));
  ExpectOldFileAlone();
  // With room again, the same save goes through.
  EXPECT_TRUE(changed.Save(path.c_str()));
  SettingsStore loaded;
  ASSERT_TRUE(loaded.Load(path.c_str()));
  EXPECT_TRUE(Contents(loaded) == Contents(changed));
}

// With 10 added settings the file comes to 209 bytes: 59 for the three that `changed` has and 15
// for each added one. That is past the limit of 100 yet small for a stream's buffer. With 2000 it
// is nearly 40,000 bytes, so writes happen before the flush.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsSaveFullDiskTest,
                         ::testing::Values(FullDiskCase{"FailsAtTheFlush", 10},
                                           FullDiskCase{"FailsAtAWrite", 2000}),
                         [](const ::testing::TestParamInfo<FullDiskCase>& param) {
                           return std::string(param.param.label);
                         });

// The same on a real file system that is full or read-only, where the test
// may mount one of its own.
TEST(SettingsSaveOnASmallFileSystem, KeepsTheOldFileWholeAndSaysWhy) {
  struct Case {
    const char* label;
    bool readOnly;
    int error;
  };
  const Case cases[] = {{"full", false, ENOSPC}, {"read-only", true, EROFS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Made anew for each case, because the one before it was left full or read-only.
    test::SmallFileSystem fileSystem(64 * 1024);
    if (!fileSystem.Active()) {
      // A skip returns from the whole test, so the remaining cases are not tried either.
      GTEST_SKIP() << "no file system of the test's own can be mounted here (root only)";
    }
    const std::string path = fileSystem.Path() + "/settings.ini";
    SettingsStore old;
    AddTwo(old);
    ASSERT_TRUE(old.Save(path.c_str()));
    const std::string oldBytes = test::ReadFile(path);
    // Done after the old file is saved, since that save needs room and write access itself.
    ASSERT_TRUE(c.readOnly ? fileSystem.MakeReadOnly() : fileSystem.Fill());

    SettingsStore changed;
    AddTwo(changed);
    // Makes the new file more than 2000 bytes long, far larger than the old one, so it cannot fit
    // in the space that the old one takes.
    changed.Add("Image Name", std::string(2000, 'i').c_str());
    SettingsFileResult result;
    EXPECT_FALSE(changed.Save(path.c_str(), &result));
    EXPECT_EQ(result.status, SettingsFileStatus::Unwritable);
    EXPECT_EQ(result.reason,
              WithPath("cannot save settings to \"PATH\": ", path) + std::strerror(c.error));
    EXPECT_EQ(test::ReadFile(path), oldBytes);
    std::vector<std::string> expected = {"settings.ini"};
    if (!c.readOnly) {
      // Filling leaves a file of its own in the folder. It goes to the front because the lists are
      // compared in order and "filler" sorts before "settings.ini".
      expected.insert(expected.begin(), "filler");
    }
    EXPECT_EQ(FolderNames(fileSystem.Path()), expected);
  }
}

TEST_F(SettingsSaveFailureTest, AFolderInTheFilesPlaceStays) {
  const std::string folder = dir.File("folder.ini");
  ASSERT_TRUE(fs::create_directory(folder));
  SettingsFileResult result;
  EXPECT_FALSE(changed.Save(folder.c_str(), &result));
  // The kind of thing found at the path decides the status: a folder gives NotRegular, not the
  // Unwritable of a write that fails.
  EXPECT_EQ(result.status, SettingsFileStatus::NotRegular);
  EXPECT_EQ(result.reason,
            WithPath("cannot save settings to \"PATH\": it is not a regular file", folder));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"folder.ini", "settings.ini"}));
}

TEST_F(SettingsSaveFailureTest, AFifoInTheFilesPlaceIsNotWaitedOnNorReplaced) {
  const std::string fifo = dir.File("fifo.ini");
  if (!test::MakeFifo(fifo)) {
    GTEST_SKIP() << "this system has no FIFOs";
  }
  SettingsFileResult result;
  EXPECT_FALSE(changed.Save(fifo.c_str(), &result));
  EXPECT_EQ(result.status, SettingsFileStatus::NotRegular);
  EXPECT_EQ(result.reason,
            WithPath("cannot save settings to \"PATH\": it is not a regular file", fifo));
  // A rename would put a regular file over the FIFO without any error, so its type is checked as
  // well as the refusal.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(SettingsSaveFailureTest, AMissingFolderIsNamed) {
  const std::string nowhere = dir.File("no/such/settings.ini");
  SettingsFileResult result;
  EXPECT_FALSE(changed.Save(nowhere.c_str(), &result));
  EXPECT_EQ(result.status, SettingsFileStatus::Unwritable);
  EXPECT_EQ(result.reason,
            WithPath("cannot save settings to \"PATH\": No such file or directory", nowhere));
  // Also shows that the save creates no folders on the way: a "no" left behind would appear in the
  // list of names.
  ExpectOldFileAlone();
}

TEST_F(SettingsSaveFailureTest, NoPathIsRefused) {
  SettingsFileResult result;
  EXPECT_FALSE(changed.Save(nullptr, &result));
  // Load refuses the same two paths with the same words, but with the status Unreadable. Here it
  // is Unwritable.
  EXPECT_EQ(result.status, SettingsFileStatus::Unwritable);
  EXPECT_EQ(result.reason, "no settings file was named");
  EXPECT_FALSE(changed.Save("", &result));
  EXPECT_EQ(result.status, SettingsFileStatus::Unwritable);
  EXPECT_EQ(result.reason, "the settings file's path is empty");
  ExpectOldFileAlone();
}

TEST_F(SettingsSaveFailureTest, ALinkStaysAndItsFileGetsTheNewBytes) {
  const std::string link = dir.File("link.ini");
  std::error_code error;
  fs::create_symlink(path, link, error);
  if (error) {
    GTEST_SKIP() << "no symbolic link here: " << error.message();
  }
  ASSERT_TRUE(changed.Save(link.c_str()));
  // Renaming a new file onto the link's own name would turn the link into a regular file. The save
  // has to replace the file that the link leads to, which the load through `path` then confirms.
  EXPECT_TRUE(fs::is_symlink(link));
  SettingsStore loaded;
  ASSERT_TRUE(loaded.Load(path.c_str()));
  EXPECT_EQ(Contents(loaded), Contents(changed));
  EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"link.ini", "settings.ini"}));
}

TEST_F(SettingsSaveFailureTest, TheNewFileKeepsTheOldOnesPermissions) {
  std::error_code error;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, error);
  ASSERT_FALSE(error) << error.message();
  // Read back instead of reusing the bits set above, as a system may not keep exactly those. A
  // newly created file would otherwise get its mode from the process's defaults, often with read
  // access for others.
  const fs::perms before = fs::status(path).permissions();
  ASSERT_TRUE(changed.Save(path.c_str()));
  EXPECT_EQ(fs::status(path).permissions(), before);
}

// A reader that opens the file while saves go on finds one whole version or
// the other, never an empty or a partly written file.
TEST_F(SettingsSaveFailureTest, AReaderDuringSavesFindsAWholeFile) {
  constexpr int kSaves = 100;
  const std::string changedBytes = [&] {
    const std::string other = dir.File("other.ini");
    EXPECT_TRUE(changed.Save(other.c_str()));
    std::string bytes = test::ReadFile(other);
    // Removed again so that the list of names at the end can expect "settings.ini" alone.
    std::remove(other.c_str());
    return bytes;
  }();
  ASSERT_NE(changedBytes, oldBytes);

  std::mutex mutex;
  // `mutex` guards this flag, `reads` and `torn` while the reader runs. After the join the test
  // reads them without it.
  bool saving = true;
  int reads = 0;
  std::vector<std::string> torn;
  std::thread reader([&] {
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(mutex);
        if (!saving) {
          return;
        }
      }
      std::FILE* file = std::fopen(path.c_str(), "rb");
      if (file == nullptr) {
        continue;  // a Windows replacement may refuse an open for a moment
      }
      std::string bytes;
      char chunk[256];
      // On POSIX an open handle stays with the file it opened, even when another is renamed over
      // its name, so the loop gets one version to its end. A save that wrote in place could be
      // seen half done here.
      for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.append(chunk, got);
      }
      std::fclose(file);
      std::lock_guard<std::mutex> hold(mutex);
      ++reads;
      // Both versions are right at any moment, since the saves alternate. Five samples are kept at
      // most, so a failing run does not pile up copies.
      if (bytes != oldBytes && bytes != changedBytes && torn.size() < 5) {
        torn.push_back(bytes);
      }
    }
  });
  // Every save succeeds, but where the system refuses to replace a file
  // that the reader holds open at that moment: such a save fails as
  // unwritable.
  int saved = 0;
  int refusedWhileOpen = 0;
  std::vector<std::string> otherFailures;
  for (int i = 0; i < kSaves; ++i) {
    SettingsFileResult result;
    // Even turns write `changed` and odd turns `old`. The file starts as `old`, so a save that
    // goes through after another one has always changed the bytes, and a mix of the two would
    // match neither.
    if ((i % 2 == 0 ? changed : old).Save(path.c_str(), &result)) {
      ++saved;
    } else if (!test::OpenFilesCanBeReplaced() && result.status == SettingsFileStatus::Unwritable) {
      ++refusedWhileOpen;
    } else {
      otherFailures.push_back(result.reason);
    }
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    saving = false;
  }
  // No ASSERT may stand between the thread's start and this line: it would return with the thread
  // still joinable, and destroying such a std::thread ends the program.
  reader.join();
  // GoogleTest evaluates the streamed message only when the check fails, so front() is not called
  // on an empty vector. The message about torn files relies on the same.
  EXPECT_EQ(otherFailures.size(), 0u) << "the first: " << otherFailures.front();
  EXPECT_EQ(saved + refusedWhileOpen, kSaves);
  EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"settings.ini"});
  // Without a single finished read, the empty list of torn files would prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_TRUE(torn.empty()) << "read " << torn.size() << " torn files, the first of "
                            << torn.front().size() << " bytes";
}

}  // namespace
}  // namespace tarnwick
