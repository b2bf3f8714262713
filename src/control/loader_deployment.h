// Deploying the console loader "loader.dol" and the upload tool "psul.exe", and launching the tool.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/embedded_resource.h"
#include "platform/program_launch.h"

namespace tarnwick {

class MessageSink;

// The payloads' resource ids and the names of the files they are written as.
inline constexpr int32_t LoaderResourceId = 141;
inline constexpr int32_t UploadToolResourceId = 142;
inline constexpr char LoaderFileName[] = "loader.dol";
inline constexpr char UploadToolFileName[] = "psul.exe";

// Writes the console loader "loader.dol" and the upload tool "psul.exe",
// embedded at build time, whole into `directory` (ending in the separator)
// and launches the tool there with "loader.dol" as its only parameter.
// Failures are logged; serving goes on whatever happens here. An empty
// directory (one that could not be had) gets nothing written or launched;
// a missing one is created. Without payloads built in, the two files that
// the user has put in the first of `suppliedFolders` that holds both are
// launched there instead, when no other user could have put or changed them.
void DeployLoader(const std::string& directory, MessageSink& log,
                  const std::vector<std::string>& suppliedFolders = {});

// The two payloads as DeployLoader finds them; an empty one is missing.
struct LoaderPayloads {
  ResourceBytes loader;
  ResourceBytes uploadTool;
};

// Starts `file` of `directory` there with `parameter`; LaunchProgram, or a
// stand-in.
using ProgramLauncher =
    std::function<LaunchResult(const char* directory, const char* file, const char* parameter)>;

// DeployLoader's work with the payloads and the launcher given, in
// `directory`, which ends in the separator.
// Nothing is written when a payload is missing, and nothing is launched
// unless both files were written whole. When a payload is missing, the tool
// of the first of `suppliedFolders` (each ending in the separator) that holds
// both files is launched there; when none does, the line that tells the
// loader was not sent names the first folder as the place for them. A
// launch is told as "Loader sent: psul.exe loader.dol launched in FOLDER". That pair is launched
// only when both files are regular files (no link followed) of this user or root that only their
// owner may change, in a folder that only its owner (this user or root) may write; else one line
// tells which check refused it and nothing is launched. True when the tool was started.
bool DeployLoaderTo(const char* directory, const LoaderPayloads& payloads,
                    const ProgramLauncher& launch, MessageSink& log,
                    const std::vector<std::string>& suppliedFolders = {});

}  // namespace tarnwick
