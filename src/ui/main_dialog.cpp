#include "ui/main_dialog.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "control/transfer_report.h"
#include "log/message_log.h"
#include "log/printable_text.h"
#include "settings/address_text.h"
#include "settings/setting_table.h"
#include "settings/settings_store.h"
#include "sources/rom_archive.h"
#include "ui/about_dialog.h"
#include "ui/data_exchange.h"
#include "ui/file_filter.h"
#include "ui/resource_ids.h"

namespace tarnwick {
namespace {

using namespace res;

constexpr char kUsageBanner[] =
    "1) Select the Nintendo 64 rom to run\n"
    "2) Click on 'Run Rom' to Start Server and then Send Loader\n\n";

// What a first start needs: the file and the two addresses to set in it.
std::string FirstStartHint(const std::string& file) {
  return "No settings file yet: set \"GC Address\" (the console's address) and \"PC Address\" "
         "(this computer's) in " +
         file + ", which is written when the window closes";
}

// The window's own caption, from its template.
const char* MainCaption() {
  const DialogTemplate* dialog = FindDialogTemplate(kMainDialog);
  return dialog != nullptr ? dialog->caption : "";
}

// The rom disc, the only source kind the window offers.
constexpr int32_t kRomDiscImageType = static_cast<int32_t>(ImageType::RomDisc);

// Text settings are read into buffers of this size: at most 1023 characters.
constexpr int32_t kTextSettingSize = 1024;
// Address settings: at most 31 characters.
constexpr int32_t kAddressSettingSize = 32;

// The controls that explain themselves in a tooltip, with their help texts.
struct ControlHelp {
  int32_t control;
  int32_t text;
};
// Each spin bar explains what its edit does.
constexpr ControlHelp kControlHelp[] = {
    {kIdDelay, kDelayHelp},         {kIdDelaySpin, kDelayHelp},
    {kIdFrequency, kFrequencyHelp}, {kIdFrequencySpin, kFrequencyHelp},
    {kIdCache, kCacheHelp},         {kIdCacheSpin, kCacheHelp},
    {kIdEcho, kEchoHelp},
};

// The status line before the first run.
constexpr char kNotServing[] = "Not serving";

// Disabled while serving, enabled again after a stop, in this order.
constexpr int32_t kServingLocked[] = {
    kIdCache,     kIdCacheSpin, kIdImageName, kIdRomName,  kIdSptiDrive,
    kIdAspiDrive, kIdBrowse,    kIdImageFile, kIdDiscAspi, kIdDiscSpti,
};

}  // namespace

MainDialog::MainDialog(DialogBackend& dialogBackend, SettingsStore& settingsStore,
                       MessageLog& messageLog, SessionFolders folders)
    : Dialog(dialogBackend, kMainDialog),
      settings(settingsStore),
      log(messageLog),
      pane(dialogBackend, kIdLog, messageLog),
      session(settingsStore, messageLog, std::move(folders)) {}

MainDialog::~MainDialog() {
  // The pane goes with the window: no message may reach it afterwards.
  if (paneAttached) {
    log.DetachView();
  }
}

bool MainDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  const char* about = FindStringResource(kAboutString);
  if (about != nullptr && about[0] != '\0') {
    Backend().AppendSystemMenuItem(kAboutCommand, about);
  }
  Backend().SetIcon(kProgramIcon);
  Backend().SetWordWrap(kIdLog);
  for (const ControlHelp& help : kControlHelp) {
    const char* text = FindStringResource(help.text);
    if (text != nullptr) {
      Backend().SetToolTip(help.control, text);
    }
  }
  Backend().SetText(kIdStatus, kNotServing);
  InitSettings();
  log.AttachView(&pane);
  paneAttached = true;
  log.Printf("%s", kUsageBanner);
  const std::string& file = session.SettingsFile();
  if (!file.empty()) {
    log.Printf("Settings file: %s\n", PrintableText(file).c_str());
  }
  if (firstStart) {
    log.Printf("%s\n", FirstStartHint(PrintableText(file)).c_str());
  }
  if (!loadFailure.empty()) {
    log.Fail("Settings not loaded: %s\n", PrintableText(loadFailure).c_str());
    loadFailure.clear();
  }
  for (const std::string& warning : loadWarnings) {
    log.Fail("%s\n", warning.c_str());
  }
  loadWarnings.clear();
  Backend().SetFocus(kIdLog);
  return false;
}

void MainDialog::DoDataExchange(DataExchange& exchange) {
  exchange.Int(kIdGcPort, gcPort);
  exchange.Int(kIdPcPort, pcPort);
  exchange.Control(kIdGcAddress);
  exchange.Control(kIdPcAddress);
  exchange.Int(kIdDelay, delay);
  exchange.Int(kIdFrequency, frequency);
  exchange.Int(kIdCache, cache);
  exchange.Control(kIdDelaySpin);
  exchange.Control(kIdFrequencySpin);
  exchange.Control(kIdCacheSpin);
  exchange.Radio(kIdImageFile, imageType);
  exchange.Check(kIdEcho, echo);
  exchange.Text(kIdImageName, imageName);
  exchange.Control(kIdImageName);
  exchange.Control(kIdSptiDrive);
  exchange.Control(kIdAspiDrive);
  exchange.Control(kIdBrowse);
  exchange.Control(kIdRunRom);
  exchange.Control(kIdLog);
  exchange.Text(kIdRomName, romName);
}

void MainDialog::InitSettings() {
  session.AddDefaults();
  const SettingsFileOutcome loaded = session.LoadSettings();
  if (loaded.attempted && !loaded.done && loaded.file.status != SettingsFileStatus::Missing) {
    loadFailure = loaded.file.reason;
  }
  loadWarnings = loaded.file.warnings;
  firstStart = loaded.attempted && loaded.file.status == SettingsFileStatus::Missing;
  if (firstStart) {
    // The address fields cannot be typed in: the file is where they change.
    const std::string hint = FirstStartHint(session.SettingsFile());
    Backend().SetToolTip(kIdGcAddress, hint.c_str());
    Backend().SetToolTip(kIdPcAddress, hint.c_str());
  }
  ShowAddressSetting(SettingName(Setting::GcAddress), kIdGcAddress);
  ShowAddressSetting(SettingName(Setting::PcAddress), kIdPcAddress);
  settings.GetInt(SettingName(Setting::GcPort), &gcPort);
  settings.GetInt(SettingName(Setting::PcPort), &pcPort);
  settings.GetInt(SettingName(Setting::Delay), &delay);
  settings.GetInt(SettingName(Setting::Cache), &cache);
  settings.GetInt(SettingName(Setting::Frequency), &frequency);
  settings.GetInt(SettingName(Setting::Echo), &echo);
  settings.GetInt(SettingName(Setting::ImageType), &imageType);
  char rom[kTextSettingSize] = {};
  if (settings.GetString(SettingName(Setting::N64RomName), rom, sizeof rom)) {
    romName = rom;
  }
  UpdateData(false);
  LockImageType();
}

void MainDialog::ShowAddressSetting(const char* name, int32_t id) {
  char text[kAddressSettingSize] = {};
  settings.GetString(name, text, sizeof text);
  uint32_t address = 0;
  if (!ParseAddress(text, &address)) {
    address = 0;
  }
  // Showing the setting does not write it back: the store keeps the file's text.
  WithoutNotifications([&] { Backend().SetAddress(id, address); });
}

void MainDialog::LockImageType() {
  imageType = kRomDiscImageType;
  Backend().ShowControl(kIdRomName, true);
  Backend().ShowControl(kIdImageName, false);
  Backend().ShowControl(kIdSptiDrive, false);
  Backend().ShowControl(kIdAspiDrive, false);
  Backend().ShowControl(kIdBrowse, true);
}

void MainDialog::OnRunRom() {
  if (session.IsRunning()) {
    if (session.Stop()) {
      ShowStatistics(false);
      Backend().SetText(kIdRunRom, "&Run Rom");
      LockServingControls(false);
      LockImageType();
    }
  } else {
    // The loader goes once the window shows that it serves.
    session.Start(true, [this] {
      Backend().SetText(kIdRunRom, "&Stop Server");
      ShowStatistics(true);
      LockServingControls(true);
    });
  }
}

void MainDialog::LockServingControls(bool locked) {
  for (const int32_t id : kServingLocked) {
    Backend().EnableControl(id, !locked);
  }
}

void MainDialog::ShowStatistics(bool serving) {
  // Refreshed twice a second: enough to follow a transfer, no cost to it.
  constexpr int32_t kRefreshMilliseconds = 500;
  if (!serving) {
    Backend().StopTimer();
    Backend().SetCaption(MainCaption());
    // The whole run stays readable in the status line until the next start;
    // its past tense and its duration tell that it is over.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - servingSince).count();
    const std::string summary = FormatSummary(session.Control().Server().Statistics(), seconds);
    Backend().SetText(kIdStatus, summary.c_str());
    return;
  }
  shownStatistics = session.Control().Server().Statistics();
  shownAt = std::chrono::steady_clock::now();
  servingSince = shownAt;
  Backend().StartTimer(kRefreshMilliseconds);
  OnTimer();
}

void MainDialog::OnTimer() {
  // A repeat count that the log holds comes out within a refresh.
  log.DrainPending();
  const ServerStatistics current = session.Control().Server().Statistics();
  const auto now = std::chrono::steady_clock::now();
  const double rate =
      TransferRate(current, shownStatistics, std::chrono::duration<double>(now - shownAt).count());
  shownStatistics = current;
  shownAt = now;
  const std::string statistics = FormatTitleStatistics(current, rate);
  const std::string caption = std::string(MainCaption()) + "  ::  " + statistics;
  Backend().SetCaption(caption.c_str());
  // The title is cut short by most window frames; the status line has room.
  Backend().SetText(kIdStatus, statistics.c_str());
}

bool MainDialog::PrepareClose() {
  Backend().StopTimer();
  const SettingsFileOutcome saved = session.Close(true);
  if (!saved.attempted) {
    return false;
  }
  if (!saved.done) {
    // The settings would go with the window without a word.
    const std::string message = "Settings not saved: " + PrintableText(saved.file.reason);
    log.Fail("%s\n", message.c_str());
    Backend().MessageBox(message.c_str());
  }
  log.DetachView();
  paneAttached = false;
  return true;
}

void MainDialog::OnOK() {}

void MainDialog::OnCancel() {}

void MainDialog::OnClose() {
  if (PrepareClose()) {
    EndDialog(kIdCancel);
  }
}

void MainDialog::ChangeInteger(int32_t& field, Setting setting) {
  const int32_t previous = field;
  UpdateData(true);
  const SettingRange& range = *SettingRangeOf(setting);
  if (field < range.lowest || field > range.highest) {
    field = previous;
    UpdateData(false);
    Backend().MessageBox(SettingRangeMessage(setting).c_str());
  }
  settings.SetInt(setting, field);
  Control().ApplyLiveSettings();
}

void MainDialog::ChangeAddress(int32_t id, const char* setting) {
  uint32_t address = 0;
  Backend().GetAddress(id, &address);
  char text[kAddressSettingSize];
  FormatAddress(address, text, sizeof text);
  settings.Set(setting, text);
}

void MainDialog::ChangeDriveList(int32_t id, const char* setting) {
  UpdateData(true);
  std::string text = Backend().GetListText(id);
  if (text.size() > kTextSettingSize - 1) {
    text.resize(kTextSettingSize - 1);
  }
  settings.Set(setting, text.c_str());
}

void MainDialog::OnTextChange(int32_t id) {
  switch (id) {
    case kIdGcPort:
      ChangeInteger(gcPort, Setting::GcPort);
      break;
    case kIdPcPort:
      ChangeInteger(pcPort, Setting::PcPort);
      break;
    case kIdGcAddress:
      ChangeAddress(id, SettingName(Setting::GcAddress));
      break;
    case kIdPcAddress:
      ChangeAddress(id, SettingName(Setting::PcAddress));
      break;
    case kIdDelay:
      ChangeInteger(delay, Setting::Delay);
      break;
    case kIdFrequency:
      ChangeInteger(frequency, Setting::Frequency);
      break;
    case kIdCache:
      ChangeInteger(cache, Setting::Cache);
      break;
    case kIdImageName:
      UpdateData(true);
      settings.Set(SettingName(Setting::ImageName), imageName.c_str());
      break;
    case kIdRomName:
      UpdateData(true);
      settings.Set(SettingName(Setting::N64RomName), romName.c_str());
      break;
    default:
      break;
  }
}

void MainDialog::OnClick(int32_t id) {
  switch (id) {
    case kIdEcho:
      UpdateData(true);
      settings.SetInt(Setting::Echo, echo != 0 ? 1 : 0);
      Control().ApplyLiveSettings();
      break;
    case kIdImageFile:
    case kIdFolder:
    case kIdDiscAspi:
    case kIdDiscSpti:
      UpdateData(true);
      settings.SetInt(SettingName(Setting::ImageType), imageType);
      LockImageType();
      break;
    case kIdClearLog:
      log.Clear();
      break;
    case kIdBrowse:
      Browse();
      break;
    case kIdRunRom:
      OnRunRom();
      break;
    default:
      Dialog::OnClick(id);
      break;
  }
}

void MainDialog::OnSelectionChange(int32_t id) {
  if (id == kIdAspiDrive) {
    ChangeDriveList(id, SettingName(Setting::AspiDrive));
  } else if (id == kIdSptiDrive) {
    ChangeDriveList(id, SettingName(Setting::SptiDrive));
  }
}

void MainDialog::OnVerticalScroll(int32_t id, int32_t code) {
  int32_t* field = nullptr;
  Setting setting = Setting::Delay;
  switch (id) {
    case kIdDelaySpin:
      field = &delay;
      setting = Setting::Delay;
      break;
    case kIdFrequencySpin:
      field = &frequency;
      setting = Setting::Frequency;
      break;
    case kIdCacheSpin:
      field = &cache;
      setting = Setting::Cache;
      break;
    default:
      return;
  }
  // In 64 bits, so that a value loaded at the edge of 32 bits cannot overflow.
  int64_t value = *field;
  if (code == kScrollLineUp) {
    ++value;
  } else if (code == kScrollLineDown) {
    --value;
  }
  // Every code clamps, so a value loaded out of range is pulled into it.
  const SettingRange& range = *SettingRangeOf(setting);
  *field = static_cast<int32_t>(std::clamp<int64_t>(value, range.lowest, range.highest));
  UpdateData(false);
  settings.SetInt(setting, *field);
  Control().ApplyLiveSettings();
}

void MainDialog::Browse() {
  imageType = kRomDiscImageType;
  std::string path;
  if (!Backend().OpenFileDialog(RomFileFilter(CanUnpackArchives()).c_str(), &path)) {
    return;
  }
  romName = path;
  settings.Set(SettingName(Setting::N64RomName), romName.c_str());
  UpdateData(false);
}

void MainDialog::OnSystemCommand(int32_t command) {
  if ((command & 0xFFF0) == kAboutCommand) {
    std::unique_ptr<DialogBackend> aboutBackend = Backend().CreateSibling();
    if (aboutBackend != nullptr) {
      AboutDialog about(*aboutBackend);
      about.DoModal();
    }
  }
}

}  // namespace tarnwick
