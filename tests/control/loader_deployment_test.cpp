// Writing the two payloads next to the program and starting the upload tool,
// with stand-in payloads in a folder of the test's own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "control/launch_helpers.h"
#include "control/loader_deployment.h"
#include "platform/program_directory.h"
#include "server/server_harness.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tarnwick::test {
namespace {

const std::string kMissingTail =
    " not built in (configure with TARNWICK_LOADER_DOL and TARNWICK_UPLOAD_TOOL)\n";

std::string PatternText(size_t size, uint8_t seed) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>(PatternByte(i, seed));
  }
  return text;
}

ResourceBytes BytesOf(const std::string& text) {
  return ResourceBytes{reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int32_t>(text.size())};
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

struct LaunchCall {
  std::string directory;
  std::string file;
  std::string parameter;
  bool operator==(const LaunchCall&) const = default;
};

// A folder to deploy into, stand-in payloads (zero bytes among them) and a
// launcher that records its calls.
class LoaderDeploymentTest : public ::testing::Test {
 protected:
  ProgramLauncher Recorder(LaunchResult result) {
    return [this, result](const char* folder, const char* file, const char* parameter) {
      calls.push_back({folder, file, parameter});
      return result;
    };
  }
  LoaderPayloads Payloads() const { return {BytesOf(loader), BytesOf(tool)}; }

  TempDir dir;
  const std::string directory = dir.Path() + "/";
  std::string loader = PatternText(70001, 1);
  std::string tool = "MZ" + PatternText(3001, 2);
  RecordingSink log;
  std::vector<LaunchCall> calls;
};

TEST_F(LoaderDeploymentTest, WritesBothFilesWholeAndStartsTheToolByItsBareName) {
  EXPECT_TRUE(DeployLoaderTo(directory.c_str(), Payloads(), Recorder(LaunchResult::Started), log));
  EXPECT_EQ(ReadFile(directory + "loader.dol"), loader);
  EXPECT_EQ(ReadFile(directory + "psul.exe"), tool);
  struct stat info {};
  ASSERT_EQ(stat((directory + "psul.exe").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(calls, (std::vector<LaunchCall>{{directory, "psul.exe", "loader.dol"}}));
  EXPECT_EQ(log.Text(), "");
}

TEST_F(LoaderDeploymentTest, EachDeploymentReplacesBothFiles) {
  // Longer files from before: what is left of them past the new end shows.
  ASSERT_TRUE(WriteFile(directory + "loader.dol", PatternText(90000, 7)));
  ASSERT_TRUE(WriteFile(directory + "psul.exe", PatternText(9000, 8)));
  ASSERT_TRUE(DeployLoaderTo(directory.c_str(), Payloads(), Recorder(LaunchResult::Started), log));
  EXPECT_EQ(ReadFile(directory + "loader.dol"), loader);
  EXPECT_EQ(ReadFile(directory + "psul.exe"), tool);

  loader = PatternText(1200, 3);
  tool = "MZ" + PatternText(10, 4);
  ASSERT_TRUE(DeployLoaderTo(directory.c_str(), Payloads(), Recorder(LaunchResult::Started), log));
  EXPECT_EQ(ReadFile(directory + "loader.dol"), loader);
  EXPECT_EQ(ReadFile(directory + "psul.exe"), tool);
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(LoaderDeploymentTest, MissingPayloadsAreToldAndNothingIsWritten) {
  struct Case {
    bool loaderThere;
    bool toolThere;
    std::string line;
  };
  const Case cases[] = {
      {false, true, "Loader not sent: loader.dol" + kMissingTail},
      {true, false, "Loader not sent: psul.exe" + kMissingTail},
      {false, false, "Loader not sent: loader.dol and psul.exe" + kMissingTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    log.Reset();
    LoaderPayloads payloads = Payloads();
    if (!c.loaderThere) {
      payloads.loader = {};
    }
    if (!c.toolThere) {
      payloads.uploadTool = {};
    }
    EXPECT_FALSE(DeployLoaderTo(directory.c_str(), payloads, Recorder(LaunchResult::Started), log));
    EXPECT_EQ(log.Text(), c.line);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(LoaderDeploymentTest, FilesThatCannotBeWrittenAreToldAndNothingIsStarted) {
  struct Case {
    const char* name;
    std::string folder;   // deployed into
    std::string blocked;  // made a folder first, so that no file can be written there
    std::string line;
  };
  const Case cases[] = {
      {"no such folder", directory + "absent/", "",
       "Error writing " + directory + "absent/loader.dol, loader not sent\n"},
      {"loader.dol blocked", directory, directory + "loader.dol",
       "Error writing " + directory + "loader.dol, loader not sent\n"},
      {"psul.exe blocked", directory, directory + "psul.exe",
       "Error writing " + directory + "psul.exe, loader not sent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.Reset();
    std::filesystem::remove_all(directory + "loader.dol");
    std::filesystem::remove_all(directory + "psul.exe");
    if (!c.blocked.empty()) {
      ASSERT_TRUE(std::filesystem::create_directory(c.blocked));
    }
    EXPECT_FALSE(
        DeployLoaderTo(c.folder.c_str(), Payloads(), Recorder(LaunchResult::Started), log));
    EXPECT_EQ(log.Text(), c.line);
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(LoaderDeploymentTest, LaunchFailuresAreTold) {
  struct Case {
    LaunchResult result;
    std::string line;
  };
  const Case cases[] = {
      {LaunchResult::Failed, "Error launching psul.exe in " + directory + ", loader not sent\n"},
      {LaunchResult::NoWindowsRunner,
       "Cannot run psul.exe here: it is a Windows program and wine is not on the PATH, loader "
       "not sent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    log.Reset();
    EXPECT_FALSE(DeployLoaderTo(directory.c_str(), Payloads(), Recorder(c.result), log));
    EXPECT_EQ(log.Text(), c.line);
    // The files were written all the same.
    EXPECT_EQ(ReadFile(directory + "psul.exe"), tool);
  }
}

TEST_F(LoaderDeploymentTest, TheWrittenToolRunsInTheFolderWithTheLoadersName) {
  tool = RecordingScript(false);
  ASSERT_TRUE(DeployLoaderTo(directory.c_str(), Payloads(), LaunchProgram, log)) << log.Text();
  ASSERT_TRUE(WaitUntil([&] { return Exists(directory + "recorded"); }));
  EXPECT_EQ(ReadFile(directory + "record.txt"),
            "1\nloader.dol\n" + std::filesystem::canonical(dir.Path()).string() + "\n");
  EXPECT_EQ(ReadFile(directory + "loader.dol"), loader);
  EXPECT_TRUE(WaitUntil([] { return ChildStates().empty(); }));
  EXPECT_EQ(log.Text(), "");
}

TEST_F(LoaderDeploymentTest, WindowsToolWithoutWineIsTold) {
  TempDir emptyBin;
  const ScopedPath path(emptyBin.Path());
  EXPECT_FALSE(DeployLoaderTo(directory.c_str(), Payloads(), LaunchProgram, log));
  EXPECT_EQ(log.Text(),
            "Cannot run psul.exe here: it is a Windows program and wine is not on the PATH, "
            "loader not sent\n");
  EXPECT_TRUE(ChildStates().empty());
}

TEST(LoaderDeployment, WithoutBuiltInPayloadsItSaysSoAndWritesNothing) {
  ResourceBytes bytes;
  if (FindResource(LoaderResourceId, &bytes) || FindResource(UploadToolResourceId, &bytes)) {
    GTEST_SKIP() << "payloads are built in: the real deployment would send the loader";
  }
  char directory[1024];
  ASSERT_TRUE(GetProgramDirectory(directory, sizeof directory));
  const std::string loaderFile = std::string(directory) + "loader.dol";
  const std::string toolFile = std::string(directory) + "psul.exe";
  std::remove(loaderFile.c_str());
  std::remove(toolFile.c_str());

  RecordingSink log;
  DeployLoader(log);
  EXPECT_EQ(log.Text(), "Loader not sent: loader.dol and psul.exe" + kMissingTail);
  EXPECT_FALSE(Exists(loaderFile));
  EXPECT_FALSE(Exists(toolFile));
}

}  // namespace
}  // namespace tarnwick::test
