// One serving session: its folders, settings.ini read and written, serving started and stopped.
#include "control/serving_session.h"

#include <utility>

#include "control/loader_deployment.h"
#include "log/message_sink.h"
#include "log/printable_text.h"
#include "platform/file_system.h"
#include "platform/local_system.h"
#include "platform/program_directory.h"
#include "settings/settings_path.h"
#include "sources/rom_disc_source.h"

namespace tarnwick {
namespace {

// The settings file of `folder`; empty when the path is refused.
std::string FolderSettingsFile(const std::string& folder, bool forSaving) {
  char path[kSettingsPathSize];
  const bool named = forSaving ? SettingsSavePath(path, sizeof path, folder.c_str())
                               : SettingsLoadPath(path, sizeof path, folder.c_str());
  return named ? path : "";
}

// Whether `path` names something (a file, a folder, ...).
bool Exists(const std::string& path) {
  FileInfo info;
  return PathInfo(path.c_str(), &info, nullptr) && info.kind != FileKind::Missing;
}

// Whether `path` is a regular file that may not be written.
bool ReadOnlyFile(const std::string& path) {
  FileInfo info;
  return PathInfo(path.c_str(), &info, nullptr) && info.kind == FileKind::Regular && !info.writable;
}

}  // namespace

// The order counts: DeployLoaderTo launches from the first folder that holds both files, and its
// log line names the first entry when none does.
std::vector<std::string> ServingSession::SuppliedPayloadFolders() const {
  std::vector<std::string> supplied;
  if (!folders.settings.empty()) {
    supplied.push_back(folders.settings);
  }
  char directory[kSettingsPathSize];
  // In a portable run both are the same folder, which is then listed once.
  if (GetProgramDirectory(directory, sizeof directory) && folders.settings != directory) {
    supplied.emplace_back(directory);
  }
  return supplied;
}

SessionFolders ChooseFolders(const std::string& programFolder, const UserPlaces& places) {
  if (programFolder.empty()) {
    return {};
  }
  if (Exists(programFolder + kSettingsFileName) || FolderWritable(programFolder) ||
      places.settings.empty()) {
    SessionFolders portable{programFolder, programFolder, programFolder, {programFolder}};
    // A read-only file whose settings a save kept in the user's folder.
    if (ReadOnlyFile(programFolder + kSettingsFileName) &&
        Exists(places.settings + kSettingsFileName)) {
      portable.settings = places.settings;
    }
    return portable;
  }
  SessionFolders folders{places.settings, "", places.cache, {programFolder}, places.systemSettings};
  folders.emulatorImageSearch.insert(folders.emulatorImageSearch.end(), places.data.begin(),
                                     places.data.end());
  for (const std::string& place : folders.emulatorImageSearch) {
    if (folders.emulatorImage.empty() && Exists(place + EmulatorImageName)) {
      folders.emulatorImage = place;
    }
  }
  if (folders.emulatorImage.empty()) {
    folders.emulatorImage = places.data.empty() ? programFolder : places.data.front();
  }
  return folders;
}

SessionFolders ProgramFolders() {
  char directory[kSettingsPathSize];
  if (!GetProgramDirectory(directory, sizeof directory)) {
    return {};
  }
  return ChooseFolders(directory, UserFolderPlaces());
}

ServingSession::ServingSession(SettingsStore& settingsStore, MessageSink& messageSink,
                               SessionFolders sessionFolders)
    : settings(settingsStore),
      log(messageSink),
      folders(std::move(sessionFolders)),
      settingsFile(FolderSettingsFile(folders.settings, false)),
      settingsFolder(folders.settings),
      fallbackFolder(UserFolderPlaces().settings),
      control(settingsStore, messageSink, folders.emulatorImage) {
  settings.SetFilePath(settingsFile);
  control.LookForImageIn(folders.emulatorImageSearch);
}

void ServingSession::AddDefaults() {
  AddDefaultSettings(settings);
}

void ServingSession::UseSettingsFile(std::string path) {
  settingsFile = std::move(path);
  namedFile = true;
  settings.SetFilePath(settingsFile);
}

SettingsFileOutcome ServingSession::LoadSettings() {
  SettingsFileOutcome outcome;
  if (settingsFile.empty()) {
    return outcome;
  }
  outcome.attempted = true;
  const std::string systemFile = FolderSettingsFile(folders.systemSettings, true);
  if (!systemFile.empty() && systemFile != settingsFile && Exists(systemFile)) {
    if (!settings.Load(systemFile.c_str(), &outcome.file)) {
      return outcome;
    }
    systemFileRead = systemFile;
  }
  outcome.done = settings.Load(settingsFile.c_str(), &outcome.file);
  return outcome;
}

std::string ServingLine(SettingsStore& settings, uint16_t port) {
  return "Serving on " + PrintableText(settings.Text(Setting::PcAddress)) + ":" +
         std::to_string(port) + ", answering the console at " +
         PrintableText(settings.Text(Setting::GcAddress)) + "\n";
}

bool ServingSession::Start(bool deploy, const std::function<void()>& started) {
  if (!control.PressStart()) {
    return false;
  }
  log.Printf("%s", ServingLine(settings, control.Server().BoundPort()).c_str());
  if (started) {
    started();
  }
  if (deploy) {
    DeployLoader(folders.payloads, log, SuppliedPayloadFolders());
  }
  return true;
}

bool ServingSession::Stop() {
  return control.PressStop();
}

SettingsFileOutcome ServingSession::Close(bool save) {
  if (control.IsRunning()) {
    control.StopServing();
  }
  control.DeleteSource();
  if (!save) {
    return {};
  }
  return SaveSettings();
}

SettingsFileOutcome ServingSession::SaveSettings() {
  SettingsFileOutcome outcome;
  // Without a folder the file read was the bare name in the current
  // directory, which is not written over; a named file is.
  const std::string path = namedFile ? settingsFile : FolderSettingsFile(settingsFolder, true);
  if (path.empty()) {
    return outcome;
  }
  outcome.attempted = true;
  // A read-only file in the program's folder (left by a run as another
  // user) is not fought at every save: the settings go to the user's folder.
  if (!namedFile && !fallbackFolder.empty() && fallbackFolder != settingsFolder &&
      ReadOnlyFile(path)) {
    const std::string kept = FolderSettingsFile(fallbackFolder, true);
    if (!kept.empty()) {
      CreateFolders(fallbackFolder, nullptr);
      outcome.done = settings.Save(kept.c_str(), &outcome.file);
      if (outcome.done) {
        outcome.keptIn = fallbackFolder;
        outcome.notWritten = path;
        settingsFolder = fallbackFolder;
        settingsFile = kept;
        settings.SetFilePath(settingsFile);
        // Later saves merge with the file now written, as with the one read.
        settings.Load(settingsFile.c_str());
      }
      return outcome;
    }
  }
  // The user's settings folder is made by the first save that needs it; a
  // failure shows in the save's own reason.
  if (!namedFile && !settingsFolder.empty()) {
    CreateFolders(settingsFolder, nullptr);
  }
  outcome.done = settings.Save(path.c_str(), &outcome.file);
  return outcome;
}

}  // namespace tarnwick
