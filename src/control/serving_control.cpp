// Starts and stops the disc server: the source "Image Type" names, opened, handed over and closed.
#include "control/serving_control.h"

#include <cstdint>
#include <utility>

#include "log/message_sink.h"
#include "log/printable_text.h"
#include "platform/local_system.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"
#include "sources/aspi_drive_source.h"
#include "sources/image_file_source.h"
#include "sources/rom_disc_source.h"
#include "sources/spti_drive_source.h"

namespace tarnwick {
namespace {

// What a start opens for one "Image Type".
struct SourceChoice {
  std::unique_ptr<ImageSource> source;  // closed; none for a type that is not served
  Setting pathSetting = Setting::ImageName;
  const char* openFailure = nullptr;  // none where the source tells its own
};

// The source that `imageType` names; a type that is not served is told to the
// log instead.
SourceChoice ChooseSource(int32_t imageType, const std::string& emulatorImagePath,
                          const std::string& imageRemedy, const RomOptions& romOptions,
                          const std::atomic<bool>& stop, MessageSink& log) {
  SourceChoice choice;
  switch (static_cast<ImageType>(imageType)) {
    case ImageType::File:
      choice.source = std::make_unique<ImageFileSource>();
      choice.pathSetting = Setting::ImageName;
      choice.openFailure =
          "Error initialising access to image file\nPlease check the image file path and try "
          "again\n";
      break;
    case ImageType::Folder:
      log.Fail("Unsupported image type\n");
      break;
    case ImageType::AspiDrive:
      choice.source = std::make_unique<AspiDriveSource>();
      choice.pathSetting = Setting::AspiDrive;
      choice.openFailure = "Error initialising aspi access to disc\n";
      break;
    case ImageType::SptiDrive:
      choice.source = std::make_unique<SptiDriveSource>();
      choice.pathSetting = Setting::SptiDrive;
      choice.openFailure = "Error initialising spti access to disc\n";
      break;
    case ImageType::RomDisc:
      choice.source =
          std::make_unique<RomDiscSource>(log, emulatorImagePath, romOptions, &stop, imageRemedy);
      choice.pathSetting = Setting::N64RomName;
      break;
    default:
      log.Fail("Unknown image type\n");
      break;
  }
  return choice;
}

}  // namespace

ServingControl::ServingControl(SettingsStore& settingsStore, MessageSink& messageSink,
                               std::string emulatorImageFolder)
    : settings(settingsStore),
      log(messageSink),
      emulatorImagePath(EmulatorImagePath(emulatorImageFolder)),
      server(messageSink),
      serverSettings(settingsStore, messageSink, server) {}

ServingControl::~ServingControl() {
  // The source is declared after the server and would go first.
  ReleaseServer();
  source.reset();
}

bool ServingControl::PressStart() {
  log.Printf("\nStarting server...\n");
  const bool started = StartServing();
  // A stop asked for during the start wins over its outcome: a server that
  // got going is stopped again before anyone is told that it serves.
  if (startStop.exchange(false)) {
    if (started) {
      StopServing();
    }
    log.Printf("Stopped while starting: the server was not started\n\n");
    return false;
  }
  if (!started) {
    log.Fail("Error starting server...\n\n");
    return false;
  }
  log.Printf("Server started\n\n");
  return true;
}

bool ServingControl::PressStop() {
  log.Printf("\nStopping server...\n");
  if (!StopServing()) {
    log.Fail("Error stopping server...\n\n");
    return false;
  }
  log.Printf("Server stopped\n\n");
  return true;
}

bool ServingControl::StartServing() {
  startBindFailed = false;
  if (server.IsRunning()) {
    log.Fail("Can't start server, Server already running\n");
    return false;
  }
  // A worker that ended by itself leaves the server set up on the old source,
  // and Setup would keep that one: the server lets go of it before it is
  // deleted, and the new source is the one it takes. A worker that has not
  // begun yet already counts as running (Start sets the flag), so it is
  // refused above and never started twice.
  ReleaseServer();
  source.reset();

  // A store without the setting names no known type.
  const int32_t imageType = settings.Int(Setting::ImageType, -1);
  // Absent settings leave the rom as the file holds it, and refuse unknown files.
  RomOptions romOptions;
  romOptions.bigEndian = settings.Int(Setting::ConvertRom) == 1;
  romOptions.serveUnknown = settings.Int(Setting::ServeUnknownRom) == 1;
  romOptions.settingName = SettingName(Setting::N64RomName);
  // "Emulator Image" names the image by its path; without it, the one found
  // in the session's folders.
  const std::string namedImage = settings.Text(Setting::EmulatorImage);
  if (PathSettingTooLong(Setting::EmulatorImage)) {
    log.Fail("Error: the \"%s\" setting is longer than %d characters; give a shorter path\n",
             SettingName(Setting::EmulatorImage), kLongestPathSetting);
    return false;
  }
  imagePathInUse = namedImage.empty() ? emulatorImagePath : namedImage;
  SourceChoice choice = ChooseSource(imageType, imagePathInUse, ImageRemedy(!namedImage.empty()),
                                     romOptions, startStop, log);
  if (choice.source == nullptr) {
    return false;
  }
  // It stays the current source even when it does not open.
  source = std::move(choice.source);
  // An absent setting opens the empty path, which fails with the type's
  // message.
  const std::string path = settings.Text(choice.pathSetting);
  if (PathSettingTooLong(choice.pathSetting)) {
    log.Fail("Error: the \"%s\" setting is longer than %d characters; give a shorter path\n",
             SettingName(choice.pathSetting), kLongestPathSetting);
    return false;
  }
  if (!source->Open(path.c_str())) {
    if (choice.openFailure != nullptr) {
      log.Fail("%s", choice.openFailure);
    }
    TellOpenFailure(static_cast<ImageType>(imageType), choice.pathSetting, path.c_str());
    return false;
  }

  if (!serverSettings.Setup(source.get())) {
    startBindFailed = server.BindFailure(&startBindCondition);
    log.Fail("Error initialising server!\n");
    source->Close();
    return false;
  }
  if (!server.Start()) {
    log.Fail("Error starting server!\n");
    // Torn down before the close, so that the server never holds a closed source.
    server.Teardown();
    source->Close();
    return false;
  }
  TellUnreachableEnd(static_cast<ImageType>(imageType), path);
  return true;
}

void ServingControl::TellUnreachableEnd(ImageType type, const std::string& path) {
  const int64_t size = source->FullSize();
  if (size <= INT32_MAX) {
    return;
  }
  const bool romDisc = type == ImageType::RomDisc;
  log.Fail(
      "The %s %s is %lld bytes: the console can ask for its first 2 GiB only (offsets below "
      "%d); serve an image of at most %d bytes\n",
      romDisc ? "emulator image" : "image file",
      PrintableText(romDisc ? imagePathInUse : path).c_str(), static_cast<long long>(size),
      INT32_MAX, INT32_MAX);
}

void ServingControl::TellOpenFailure(ImageType type, Setting setting, const char* value) {
  const std::string file = settings.FilePath();
  const char* pathSetting = SettingName(setting);
  if (type == ImageType::RomDisc) {
    // The rom disc tells its own reason; an empty rom name also needs where it is set.
    if (value[0] == '\0') {
      log.Fail("%s, or set \"%s\" in %s\n", romChoiceAdvice.c_str(), pathSetting,
               PrintableText(file).c_str());
    }
  } else if (value[0] == '\0') {
    log.Fail("\"%s\" is empty: set it in the window or in %s\n", pathSetting,
             PrintableText(file).c_str());
  } else if (type == ImageType::File) {
    const std::string reason = ReadFailureReason(value);
    log.Fail("\"%s\" is %s%s%s%s; change \"%s\" in %s\n", pathSetting, PrintableText(value).c_str(),
             reason.empty() ? "" : " (", reason.c_str(), reason.empty() ? "" : ")", pathSetting,
             PrintableText(file).c_str());
  } else if (type == ImageType::AspiDrive || type == ImageType::SptiDrive) {
    log.Fail(
        "\"%s\" is %s; check that the drive is there with a disc in it, or change \"%s\" in %s\n",
        pathSetting, PrintableText(value).c_str(), pathSetting, PrintableText(file).c_str());
  }
}

bool ServingControl::StopServing() {
  if (!server.IsRunning()) {
    log.Fail("Can't stop server, Server not running\n");
    return false;
  }
  server.Stop();
  server.Teardown();
  if (source != nullptr) {
    source->Close();
  }
  return true;
}

void ServingControl::DeleteSource() {
  ReleaseServer();
  source.reset();
}

void ServingControl::LookForImageIn(std::vector<std::string> folders) {
  imageFolders = std::move(folders);
}

std::string ServingControl::ImageRemedy(bool named) const {
  const std::string setting = std::string("\"") + SettingName(Setting::EmulatorImage) + "\"";
  if (named) {
    return "check the path in " + setting;
  }
  const std::string name = std::string("\"") + EmulatorImageName + "\"";
  if (imageFolders.size() < 2) {
    return "put " + name + " there, or give its path in " + setting;
  }
  std::string looked;
  for (const std::string& folder : imageFolders) {
    looked += (looked.empty() ? "" : ", ") + folder;
  }
  return "it is in none of the folders looked in (" + looked + "): put " + name +
         " in one of them, or give its path in " + setting;
}

bool ServingControl::PathSettingTooLong(Setting setting) {
  return settings.Text(setting).size() > static_cast<size_t>(kLongestPathSetting);
}

void ServingControl::ReleaseServer() {
  if (server.IsInitialised()) {
    server.Stop();
    server.Teardown();
  }
}

}  // namespace tarnwick
