#include "control/loader_deployment.h"

#include <cstdio>
#include <string>

#include "log/message_sink.h"
#include "log/printable_text.h"
#include "platform/file_system.h"
#include "platform/local_system.h"

namespace tarnwick {
namespace {

bool IsMissing(const ResourceBytes& payload) {
  return payload.data == nullptr || payload.size <= 0;
}

// Writes `payload` whole as the file `path`, created or truncated.
bool WritePayload(const std::string& path, const ResourceBytes& payload) {
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  if (file == nullptr) {
    return false;
  }
  const bool written = std::fwrite(payload.data, static_cast<size_t>(payload.size), 1, file) == 1;
  // Buffered bytes reach the file at the close, so its failure counts too.
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

bool IsFile(const std::string& path) {
  FileInfo info;
  return PathInfo(path.c_str(), &info, nullptr) && info.kind == FileKind::Regular;
}

// Launches the tool of `folder` there, telling a failure; true when started.
bool Launch(const char* folder, const ProgramLauncher& launch, MessageSink& log) {
  switch (launch(folder, UploadToolFileName, LoaderFileName)) {
    case LaunchResult::Started:
      return true;
    case LaunchResult::NoWindowsRunner:
      log.Fail(
          "Cannot run %s here: it is a Windows program and wine is not on the PATH, loader not "
          "sent\n",
          UploadToolFileName);
      return false;
    case LaunchResult::Failed:
      break;
  }
  log.Fail("Error launching %s in %s, loader not sent\n", UploadToolFileName,
           PrintableText(folder).c_str());
  return false;
}

}  // namespace

void DeployLoader(const std::string& directory, MessageSink& log,
                  const std::vector<std::string>& suppliedFolders) {
  if (directory.empty()) {
    return;  // nowhere to write: nothing is written or launched
  }
  LoaderPayloads payloads;
  FindResource(LoaderResourceId, &payloads.loader);
  FindResource(UploadToolResourceId, &payloads.uploadTool);
  // The user's cache folder is made by the first deployment that writes there;
  // a failure shows as the write's.
  if (!IsMissing(payloads.loader) && !IsMissing(payloads.uploadTool)) {
    CreateFolders(directory, nullptr);
  }
  DeployLoaderTo(directory.c_str(), payloads, LaunchProgram, log, suppliedFolders);
}

bool DeployLoaderTo(const char* directory, const LoaderPayloads& payloads,
                    const ProgramLauncher& launch, MessageSink& log,
                    const std::vector<std::string>& suppliedFolders) {
  if (directory == nullptr) {
    return false;
  }
  const bool loaderMissing = IsMissing(payloads.loader);
  const bool toolMissing = IsMissing(payloads.uploadTool);
  if (loaderMissing || toolMissing) {
    // A pair the user supplied is sent as a built-in pair would be.
    for (const std::string& folder : suppliedFolders) {
      if (!folder.empty() && IsFile(folder + LoaderFileName) &&
          IsFile(folder + UploadToolFileName)) {
        MarkExecutable((folder + UploadToolFileName).c_str());
        return Launch(folder.c_str(), launch, log);
      }
    }
    const char* missing = loaderMissing && toolMissing ? "loader.dol and psul.exe"
                          : loaderMissing              ? LoaderFileName
                                                       : UploadToolFileName;
    log.Fail(
        "Loader not sent: %s not built in (configure with TARNWICK_LOADER_DOL and "
        "TARNWICK_UPLOAD_TOOL)\n",
        missing);
    if (!suppliedFolders.empty() && !suppliedFolders.front().empty()) {
      log.Fail("Put %s and %s in %s to have them sent\n", LoaderFileName, UploadToolFileName,
               PrintableText(suppliedFolders.front()).c_str());
    }
    return false;
  }

  const std::string loaderPath = std::string(directory) + LoaderFileName;
  const std::string toolPath = std::string(directory) + UploadToolFileName;
  // A running tool from an earlier start can hold its file busy: then the
  // files are not both fresh, and nothing is launched.
  if (!WritePayload(loaderPath, payloads.loader)) {
    log.Fail("Error writing %s, loader not sent\n", PrintableText(loaderPath).c_str());
    return false;
  }
  if (!WritePayload(toolPath, payloads.uploadTool)) {
    log.Fail("Error writing %s, loader not sent\n", PrintableText(toolPath).c_str());
    return false;
  }
  // A tool that cannot be made runnable fails to start, and that is told below.
  MarkExecutable(toolPath.c_str());

  return Launch(directory, launch, log);
}

}  // namespace tarnwick
