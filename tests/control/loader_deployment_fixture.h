// The deployment tests' fixture: a folder of its own, stand-in payloads, a recording launcher.
#pragma once

// Deployment into a folder of the test's own, with stand-in payloads and a
// launcher that records its calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "control/loader_deployment.h"
#include "server/server_harness.h"
#include "support/recording_sink.h"
#include "support/temp_dir.h"

namespace tarnwick::test {

// The line for payloads that this build lacks (`missing`), naming `folder`
// as the place for the user's own pair when there is one.
inline std::string NotCarriedLine(const std::string& missing, const std::string& folder = "") {
  const std::string head = "Loader not sent: this copy of Tarnwick does not carry " + missing;
  if (folder.empty()) {
    return head + "; use a build of Tarnwick that carries psul.exe and loader.dol\n";
  }
  return head + "; put the two files psul.exe and loader.dol in " + folder +
         " and start serving again (or use a build of Tarnwick that carries them)\n";
}

// The line after a launch of the tool in `folder`.
inline std::string SentLine(const std::string& folder) {
  return "Loader sent: psul.exe loader.dol launched in " + folder + "\n";
}

inline std::string PatternText(size_t size, uint8_t seed) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    text[i] = static_cast<char>(PatternByte(i, seed));
  }
  return text;
}

inline ResourceBytes BytesOf(const std::string& text) {
  return ResourceBytes{reinterpret_cast<const unsigned char*>(text.data()),
                       static_cast<int32_t>(text.size())};
}

inline bool Exists(const std::string& path) {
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

}  // namespace tarnwick::test
