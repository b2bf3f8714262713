// Writes the embedded loader and upload tool as this user's files, checks them, launches the tool.
#include "control/loader_deployment.h"

#include <cstdio>
#include <string>
#include <utility>

#include "log/message_sink.h"
#include "log/printable_text.h"
#include "platform/file_trust.h"
#include "platform/local_system.h"

namespace tarnwick {
namespace {

bool IsMissing(const ResourceBytes& payload) {
  return payload.data == nullptr || payload.size <= 0;
}

// Writes `payload` whole as the file `path`, this user's own; tells a failure.
bool WritePayload(const std::string& path, const ResourceBytes& payload, bool runnable,
                  MessageSink& log) {
  std::string error;
  if (WriteOwnFile(path.c_str(), payload.data, payload.size, runnable, &error)) {
    return true;
  }
  log.Fail("Error writing %s (%s), loader not sent\n", PrintableText(path).c_str(), error.c_str());
  return false;
}

// Tells in one line why the pair is not launched: `subject` (a file in its
// folder, or the folder) failed a check, and what to change; `path` is what a
// chmod would name.
void TellRefused(
    const TrustFinding& found, const std::string& subject, const std::string& path, bool isFolder,
    MessageSink& log,
    const std::string& ownFolder = "move the pair to a folder that only you can write") {
  char mode[16] = "";
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(found.mode & 07777));
  std::string problem;
  std::string change;
  switch (found.trust) {
    case FileTrust::Trusted:
    case FileTrust::Missing:
      return;
    case FileTrust::Unreadable:
      problem = "could not be looked at (" + found.error + ")";
      change = "make it readable by you";
      break;
    case FileTrust::Link:
      problem = "is a symbolic link";
      change = "put the file itself there";
      break;
    case FileTrust::WrongKind:
      problem = isFolder ? "is not a folder" : "is not a regular file";
      change = "put the file itself there";
      break;
    case FileTrust::ForeignOwner:
      problem = "is owned by " + found.owner + ", not by you";
      change = isFolder ? ownFolder : "remove it, or put a copy of your own there";
      break;
    case FileTrust::OtherWritable:
      problem = std::string("can be ") + (isFolder ? "written" : "changed") +
                " by every user (mode " + mode + ")";
      // A sticky folder such as /tmp is shared on purpose: the pair moves.
      change = isFolder ? ownFolder : "chmod go-w " + path;
      break;
    case FileTrust::GroupWritable:
      problem = std::string("can be ") + (isFolder ? "written" : "changed") +
                " by its group (mode " + mode + ")";
      change = "chmod go-w " + path + (isFolder ? ", or " + ownFolder : "");
      break;
  }
  log.Fail("%s %s, loader not sent: %s\n", PrintableText(subject).c_str(), problem.c_str(),
           PrintableText(change).c_str());
}

// How the look at the pair of a supplied folder went.
enum class SuppliedPair {
  Absent,   // the folder does not hold both files: the next folder is looked at
  Refused,  // another user could have put or changed a file: told, nothing is launched
  Ready,    // both files and their folder are the user's own, and the tool is runnable
};

// A pair is launched only when no other user could have put it there or
// changed it: both files regular, neither a link, the user's own (or root's)
// and writable by their owner alone, in a folder that no other user can write.
SuppliedPair LookAtPair(const std::string& folder, MessageSink& log) {
  const TrustFinding place = CheckFolderTrust(folder.c_str());
  const TrustFinding loaderFile = CheckFileTrust(folder.c_str(), LoaderFileName, false);
  // The tool is made runnable only when everything else has passed.
  const bool restTrusted =
      place.trust == FileTrust::Trusted && loaderFile.trust == FileTrust::Trusted;
  const TrustFinding toolFile = CheckFileTrust(folder.c_str(), UploadToolFileName, restTrusted);
  if (loaderFile.trust == FileTrust::Missing || toolFile.trust == FileTrust::Missing) {
    return SuppliedPair::Absent;
  }
  if (place.trust != FileTrust::Trusted) {
    TellRefused(place, "The folder " + folder + " holding loader.dol and psul.exe", folder, true,
                log);
    return SuppliedPair::Refused;
  }
  for (const auto& [found, name] :
       {std::pair{&loaderFile, LoaderFileName}, std::pair{&toolFile, UploadToolFileName}}) {
    if (found->trust != FileTrust::Trusted) {
      TellRefused(*found, std::string(name) + " in " + folder, folder + name, false, log);
      return SuppliedPair::Refused;
    }
  }
  return SuppliedPair::Ready;
}

// Launches the tool of `folder` there, telling a failure; true when started.
bool Launch(const char* folder, const ProgramLauncher& launch, MessageSink& log) {
  switch (launch(folder, UploadToolFileName, LoaderFileName)) {
    case LaunchResult::Started:
      log.Printf("Loader sent: %s %s launched in %s\n", UploadToolFileName, LoaderFileName,
                 PrintableText(folder).c_str());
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
    // A pair the user supplied is sent as a built-in pair would be, once it
    // has passed the checks.
    for (const std::string& folder : suppliedFolders) {
      if (folder.empty()) {
        continue;
      }
      switch (LookAtPair(folder, log)) {
        case SuppliedPair::Absent:
          continue;
        case SuppliedPair::Refused:
          return false;
        case SuppliedPair::Ready:
          return Launch(folder.c_str(), launch, log);
      }
    }
    const char* missing = loaderMissing && toolMissing ? "psul.exe and loader.dol"
                          : loaderMissing              ? LoaderFileName
                                                       : UploadToolFileName;
    // Said to someone who downloaded the program: where the two files go,
    // and that another build may carry them (how to make one is for the
    // README's building section).
    if (!suppliedFolders.empty() && !suppliedFolders.front().empty()) {
      log.Fail(
          "Loader not sent: this copy of Tarnwick does not carry %s; put the two files %s and %s "
          "in %s and start serving again (or use a build of Tarnwick that carries them)\n",
          missing, UploadToolFileName, LoaderFileName,
          PrintableText(suppliedFolders.front()).c_str());
    } else {
      log.Fail(
          "Loader not sent: this copy of Tarnwick does not carry %s; use a build of Tarnwick "
          "that carries %s and %s\n",
          missing, UploadToolFileName, LoaderFileName);
    }
    return false;
  }

  // Files written where another user can write could be swapped before the
  // tool starts: the folder is held to the rule of a supplied pair's.
  const TrustFinding place = CheckFolderTrust(directory);
  if (place.trust != FileTrust::Trusted && place.trust != FileTrust::Missing) {
    TellRefused(place, std::string("The folder ") + directory + " for loader.dol and psul.exe",
                directory, true, log, "keep the settings in a folder that only you can write");
    return false;
  }
  const std::string loaderPath = std::string(directory) + LoaderFileName;
  const std::string toolPath = std::string(directory) + UploadToolFileName;
  // A running tool from an earlier start can hold its file busy: then the
  // files are not both fresh, and nothing is launched.
  if (!WritePayload(loaderPath, payloads.loader, false, log) ||
      !WritePayload(toolPath, payloads.uploadTool, true, log)) {
    return false;
  }
  return Launch(directory, launch, log);
}

}  // namespace tarnwick
