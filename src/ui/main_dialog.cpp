// The main window's logic: its settings shown and stored, the rom browsed, serving run and stopped.
#include "ui/main_dialog.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>

#include "control/rom_choice.h"
#include "control/transfer_report.h"
#include "log/message_log.h"
#include "log/printable_text.h"
#include "platform/event.h"
#include "platform/local_addresses.h"
#include "settings/address_text.h"
#include "settings/setting_check.h"
#include "settings/setting_table.h"
#include "settings/settings_path.h"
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

// A drive list's text is stored as at most this many characters.
constexpr size_t kLongestListText = kLongestPathSetting;

// The controls that explain themselves in a tooltip, with their help texts.
struct ControlHelp {
  int32_t control;
  // A string resource id, not the text itself: OnInitDialog looks it up and gives the control no
  // tooltip when it is not found.
  int32_t text;
};
// Each spin bar explains what its edit does.
constexpr ControlHelp kControlHelp[] = {
    {kIdDelay, kDelayHelp},         {kIdDelaySpin, kDelayHelp},
    {kIdFrequency, kFrequencyHelp}, {kIdFrequencySpin, kFrequencyHelp},
    {kIdCache, kCacheHelp},         {kIdCacheSpin, kCacheHelp},
    {kIdEcho, kEchoHelp},           {kIdPaceBursts, kBurstsHelp},
    {kIdPaceEven, kEvenHelp},       {kIdPaceAutomatic, kAutomaticHelp},
};

// The pacing buttons' order in their group.
enum PacingChoice : int32_t { kBursts = 0, kEven = 1, kAutomatic = 2 };

// The offer bar's controls, and those of each offer.
constexpr int32_t kOfferControls[] = {kIdConsoleOffer, kIdAddressOffer, kIdAddressList,
                                      kIdOfferAccept, kIdOfferDismiss};

// The last entry of the addresses offered, and the address it stands for.
constexpr char kAllAddresses[] = "0.0.0.0";
constexpr char kAllAddressesEntry[] = "0.0.0.0: all of this computer's addresses";

// Dotted text of an address in network order.
std::string DottedNetworkAddress(uint32_t networkOrder) {
  char text[kAddressTextSize];
  FormatAddress(FromNetworkOrder(networkOrder), text, sizeof text);
  return text;
}

// The status line before the first run.
constexpr char kNotServing[] = "Not serving";

// Disabled while serving, enabled again after a stop, in this order.
constexpr int32_t kServingLocked[] = {
    kIdCache,     kIdCacheSpin, kIdImageName, kIdRomName,  kIdSptiDrive,
    kIdAspiDrive, kIdBrowse,    kIdImageFile, kIdDiscAspi, kIdDiscSpti,
};

// The controls bound to settings, in the order of the data exchange (a text
// that is no integer stops a save there, and the fields after it keep their
// values): the control, its setting and its spin bar (0: none). How a value
// moves follows from the control's kind in the template and the setting's
// kind in the table: an integer edit, a path edit, an address, a check box,
// the radio group that starts at the control, or a drop-down list.
struct Binding {
  int32_t control;
  Setting setting;
  int32_t spin;
};
constexpr Binding kBindings[] = {
    {kIdGcPort, Setting::GcPort, 0},
    {kIdPcPort, Setting::PcPort, 0},
    {kIdGcAddress, Setting::GcAddress, 0},
    {kIdPcAddress, Setting::PcAddress, 0},
    {kIdDelay, Setting::Delay, kIdDelaySpin},
    {kIdFrequency, Setting::Frequency, kIdFrequencySpin},
    {kIdCache, Setting::Cache, kIdCacheSpin},
    {kIdImageFile, Setting::ImageType, 0},
    {kIdEcho, Setting::Echo, 0},
    {kIdImageName, Setting::ImageName, 0},
    {kIdSptiDrive, Setting::SptiDrive, 0},
    {kIdAspiDrive, Setting::AspiDrive, 0},
    {kIdRomName, Setting::N64RomName, 0},
};
// Exchanged after the bound ones: controls the window reaches by id.
constexpr int32_t kReachedControls[] = {kIdBrowse, kIdRunRom, kIdLog};

// The main window's template entry for `id`; none for an id it lacks.
const ControlTemplate* MainControl(int32_t id) {
  const DialogTemplate* dialog = FindDialogTemplate(kMainDialog);
  if (dialog == nullptr) {
    return nullptr;
  }
  for (const ControlTemplate& control : dialog->controls) {
    if (control.id == id) {
      return &control;
    }
  }
  return nullptr;
}

ControlKind KindOf(int32_t id) {
  const ControlTemplate* control = MainControl(id);
  return control != nullptr ? control->kind : ControlKind::Label;
}

// The first button of the radio group that the radio button `id` is in; -1
// for a control that is none.
int32_t RadioGroupOf(int32_t id) {
  const DialogTemplate* dialog = FindDialogTemplate(kMainDialog);
  if (dialog == nullptr) {
    return -1;
  }
  int32_t first = -1;
  for (const ControlTemplate& control : dialog->controls) {
    if (control.kind != ControlKind::RadioButton) {
      first = -1;
      continue;
    }
    if (first < 0 || (control.style & kStyleGroup) != 0) {
      first = control.id;
    }
    if (control.id == id) {
      return first;
    }
  }
  return -1;
}

// The binding of control `id` as an event names it (a radio group by any of
// its buttons, a spin bar by itself when `spin`); false for a control that
// is not bound.
bool FindBinding(int32_t id, bool spin, size_t* index) {
  const int32_t group = KindOf(id) == ControlKind::RadioButton ? RadioGroupOf(id) : id;
  for (size_t i = 0; i < std::size(kBindings); ++i) {
    if (spin ? kBindings[i].spin == id && id != 0 : kBindings[i].control == group) {
      *index = i;
      return true;
    }
  }
  return false;
}

// Whether a binding's edit holds a number rather than a text.
bool HoldsNumber(const Binding& binding) {
  return SettingKindOf(binding.setting) != SettingKind::Path;
}

}  // namespace

MainDialog::MainDialog(DialogBackend& dialogBackend, SettingsStore& settingsStore,
                       MessageLog& messageLog, SessionFolders folders)
    : Dialog(dialogBackend, kMainDialog),
      settings(settingsStore),
      log(messageLog),
      fields(std::size(kBindings)),
      pane(dialogBackend, kIdLog, messageLog),
      session(settingsStore, messageLog, std::move(folders)) {
  // Told on the worker's thread: the offer is made on the window's.
  std::weak_ptr<bool> window = alive;
  session.Control().OnIgnoredSender([this, window, &dialogBackend](uint32_t from) {
    dialogBackend.Post([this, window, from] {
      if (!window.expired()) {
        OfferConsole(from);
      }
    });
  });
}

MainDialog::Field& MainDialog::FieldOf(Setting setting) {
  for (size_t i = 0; i < std::size(kBindings); ++i) {
    if (kBindings[i].setting == setting) {
      return fields[i];
    }
  }
  // Every setting the window names has its binding.
  return fields[0];
}

void MainDialog::SettingsChanged() {
  Control().ApplyLiveSettings();
}

MainDialog::~MainDialog() {
  // The pane goes with the window: no message may reach it afterwards.
  if (paneAttached) {
    // Runs before any member is destroyed, so a message logged while the session goes down finds
    // no pane. After PrepareClose has detached it the flag is already false and the log is left
    // alone.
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
  // Files dropped from a file manager choose the rom.
  Backend().AcceptFileDrops();
  if (!romAtStart.empty()) {
    ChooseRom(romAtStart, "named on the command line");
    romAtStart.clear();
  }
  Backend().SetFocus(kIdLog);
  return false;
}

void MainDialog::DoDataExchange(DataExchange& exchange) {
  for (size_t i = 0; i < std::size(kBindings); ++i) {
    const Binding& binding = kBindings[i];
    Field& field = fields[i];
    switch (KindOf(binding.control)) {
      case ControlKind::Edit:
        if (HoldsNumber(binding)) {
          exchange.Int(binding.control, field.number);
        } else {
          exchange.Text(binding.control, field.text);
        }
        break;
      case ControlKind::RadioButton:
        exchange.Radio(binding.control, field.number);
        break;
      case ControlKind::CheckBox:
        exchange.Check(binding.control, field.number);
        break;
      default:
        // Addresses and lists move when they change, not with the exchange.
        exchange.Control(binding.control);
        break;
    }
  }
  for (const Binding& binding : kBindings) {
    if (binding.spin != 0) {
      exchange.Control(binding.spin);
    }
  }
  for (const int32_t id : kReachedControls) {
    exchange.Control(id);
  }
}

void MainDialog::InitSettings() {
  session.AddDefaults();
  const SettingsFileOutcome loaded = session.LoadSettings();
  if (loaded.attempted && !loaded.done && loaded.file.status != SettingsFileStatus::Missing) {
    loadFailure = loaded.file.reason;
  }
  loadWarnings = loaded.file.warnings;
  firstStart = loaded.attempted && loaded.file.status == SettingsFileStatus::Missing;
  // A new file starts with automatic pacing, the fastest on most networks,
  // where the pauses keep the fine gaps it spaces blocks by; a file that
  // exists keeps the pacing it names.
  if (firstStart && PausesKeepSubMillisecondDeadlines()) {
    settings.SetInt(Setting::AutoPace, 1);
  }
  if (firstStart) {
    // The address fields cannot be typed in: the file is where they change.
    const std::string hint = FirstStartHint(session.SettingsFile());
    Backend().SetToolTip(kIdGcAddress, hint.c_str());
    Backend().SetToolTip(kIdPcAddress, hint.c_str());
  }
  // An absent setting leaves its field as it was.
  for (size_t i = 0; i < std::size(kBindings); ++i) {
    const Binding& binding = kBindings[i];
    Field& field = fields[i];
    switch (KindOf(binding.control)) {
      case ControlKind::IpAddress:
        ShowAddressSetting(binding.setting, binding.control);
        break;
      case ControlKind::DropDownList:
        // The lists are filled with the drives when they are offered.
        break;
      default:
        if (!settings.Has(binding.setting)) {
          break;
        }
        if (HoldsNumber(binding)) {
          field.number = settings.Int(binding.setting);
        } else {
          field.text = settings.Text(binding.setting);
        }
        break;
    }
  }
  UpdateData(false);
  ShowPacing();
  LockImageType();
}

void MainDialog::ShowPacing() {
  const int32_t choice = settings.Int(Setting::AutoPace) != 0     ? kAutomatic
                         : settings.Int(Setting::EvenPacing) != 0 ? kEven
                                                                  : kBursts;
  Backend().SetRadioIndex(kIdPaceBursts, choice);
}

void MainDialog::ChoosePacing(int32_t index) {
  const struct {
    Setting setting;
    int32_t value;
  } values[] = {{Setting::EvenPacing, index == kEven ? 1 : 0},
                {Setting::AutoPace, index == kAutomatic ? 1 : 0}};
  for (const auto& value : values) {
    // Off is what an absent setting means: the file gains no line for it.
    if (value.value != 0 || settings.Has(value.setting)) {
      settings.SetInt(value.setting, value.value);
    }
  }
  // The advice is for the bursts; another choice has taken it.
  pacingAdvice.clear();
  SettingsChanged();
}

bool MainDialog::SaveNow() {
  const SettingsFileOutcome saved = session.SaveSettings();
  TellSettingsKeptElsewhere(saved);
  if (!saved.attempted) {
    log.Fail("Settings not saved: no folder for %s could be found\n", kSettingsFileName);
  } else if (!saved.done) {
    log.Fail("Settings not saved: %s\n", PrintableText(saved.file.reason).c_str());
  }
  return saved.attempted && saved.done;
}

void MainDialog::OfferConsole(uint32_t from) {
  // Once per address; the console already answered is not offered.
  if (from == Control().Server().ConsoleAddress() || !consolesOffered.insert(from).second) {
    return;
  }
  if (offer != Offer::None) {
    consolesWaiting.push_back(from);
    return;
  }
  offeredConsole = from;
  const std::string text = "A console at " + DottedNetworkAddress(from) + " asks for the disc";
  Backend().SetText(kIdConsoleOffer, text.c_str());
  Backend().SetText(kIdOfferAccept, "Answer this console");
  ShowOffer(Offer::Console);
}

void MainDialog::OfferAddresses() {
  offeredAddresses = LocalIpv4Addresses();
  std::vector<std::string> entries = offeredAddresses;
  offeredAddresses.emplace_back(kAllAddresses);
  entries.emplace_back(kAllAddressesEntry);
  Backend().SetListItems(kIdAddressList, entries);
  Backend().SetText(kIdOfferAccept, "Use this address");
  ShowOffer(Offer::Address);
}

void MainDialog::ShowOffer(Offer kind) {
  offer = kind;
  const bool shown = kind != Offer::None;
  Backend().ShowControl(kIdStatus, !shown);
  Backend().ShowControl(kIdConsoleOffer, kind == Offer::Console);
  Backend().ShowControl(kIdAddressOffer, kind == Offer::Address);
  Backend().ShowControl(kIdAddressList, kind == Offer::Address);
  Backend().ShowControl(kIdOfferAccept, shown);
  Backend().ShowControl(kIdOfferDismiss, shown);
}

void MainDialog::DismissOffer() {
  ShowOffer(Offer::None);
  // The next console found meanwhile.
  while (!consolesWaiting.empty()) {
    const uint32_t next = consolesWaiting.front();
    consolesWaiting.pop_front();
    if (next != Control().Server().ConsoleAddress()) {
      consolesOffered.erase(next);
      OfferConsole(next);
      return;
    }
  }
}

void MainDialog::AcceptOffer() {
  if (offer == Offer::Console) {
    const std::string address = DottedNetworkAddress(offeredConsole);
    settings.Set(Setting::GcAddress, address.c_str());
    ShowAddressSetting(Setting::GcAddress, kIdGcAddress);
    // The running worker answers it from its next datagram.
    Control().Server().AnswerConsole(offeredConsole);
    // Said before the save, whose failure has a line of its own.
    log.Printf("Answering the console at %s: \"GC Address\" is now %s\n", address.c_str(),
               address.c_str());
    if (SaveNow()) {
      log.Printf("\"GC Address\" saved in %s\n", PrintableText(session.SettingsFile()).c_str());
    }
    DismissOffer();
    return;
  }
  if (offer != Offer::Address) {
    return;
  }
  const int32_t index = Backend().GetListIndex(kIdAddressList);
  if (index < 0 || static_cast<size_t>(index) >= offeredAddresses.size()) {
    return;
  }
  const std::string address = offeredAddresses[static_cast<size_t>(index)];
  settings.Set(Setting::PcAddress, address.c_str());
  ShowAddressSetting(Setting::PcAddress, kIdPcAddress);
  log.Printf("\"PC Address\" is now %s\n", address.c_str());
  if (SaveNow()) {
    log.Printf("\"PC Address\" saved in %s\n", PrintableText(session.SettingsFile()).c_str());
  }
  DismissOffer();
  // The start that the address stopped goes on, as the operator asked.
  if (!session.IsRunning()) {
    OnRunRom();
  }
}

void MainDialog::ShowAddressSetting(Setting setting, int32_t id) {
  uint32_t address = 0;
  settings.Address(setting, &address);
  // Showing the setting does not write it back: the store keeps the file's text.
  WithoutNotifications([&] { Backend().SetAddress(id, address); });
}

void MainDialog::LockImageType() {
  FieldOf(Setting::ImageType).number = kRomDiscImageType;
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
    // A new start answers the address offer, whatever it comes to.
    if (offer == Offer::Address) {
      ShowOffer(Offer::None);
    }
    // The loader goes once the window shows that it serves.
    const bool started = session.Start(true, [this] {
      Backend().SetText(kIdRunRom, "&Stop Server");
      ShowStatistics(true);
      LockServingControls(true);
    });
    SocketCondition condition = SocketCondition::Other;
    if (!started && Control().StartFailedAtBind(&condition) &&
        condition == SocketCondition::AddressNotAvailable && offer == Offer::None) {
      OfferAddresses();
    }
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
    pacingAdvice.clear();
    return;
  }
  shownStatistics = session.Control().Server().Statistics();
  shownAt = std::chrono::steady_clock::now();
  servingSince = shownAt;
  lossWatch.Start(shownStatistics, shownAt);
  pacingAdvice.clear();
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
  const bool bursts = Backend().GetRadioIndex(kIdPaceBursts) == kBursts;
  if (lossWatch.Check(current, bursts, now)) {
    const std::string advice = BurstLossAdvice(lossWatch);
    log.Printf("%s\n", advice.c_str());
    pacingAdvice = "bursts lose blocks: choose Automatic";
  }
  // The title is cut short by most window frames; the status line has room.
  const std::string status =
      pacingAdvice.empty() ? statistics : statistics + "  ::  " + pacingAdvice;
  Backend().SetText(kIdStatus, status.c_str());
}

bool MainDialog::PrepareClose() {
  Backend().StopTimer();
  const SettingsFileOutcome saved = session.Close(true);
  if (!saved.attempted) {
    return false;
  }
  TellSettingsKeptElsewhere(saved);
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

void MainDialog::TellSettingsKeptElsewhere(const SettingsFileOutcome& saved) {
  if (saved.keptIn.empty()) {
    return;
  }
  // Once: every later save goes to the new folder without a word.
  const std::string message = "\"" + PrintableText(saved.notWritten) +
                              "\" is read-only, so the settings are kept in \"" +
                              PrintableText(saved.keptIn) + "\" from now on";
  log.Printf("%s\n", message.c_str());
  Backend().MessageBox(message.c_str());
}

void MainDialog::OnOK() {}

void MainDialog::OnCancel() {}

void MainDialog::OnClose() {
  if (PrepareClose()) {
    EndDialog(kIdCancel);
  }
}

void MainDialog::ChangeInteger(size_t binding) {
  const Setting setting = kBindings[binding].setting;
  int32_t& field = FieldAt(binding).number;
  const int32_t previous = field;
  UpdateData(true);
  const SettingCheck check = CheckSettingValue(setting, std::to_string(field));
  if (!check.ok) {
    field = previous;
    UpdateData(false);
    Backend().MessageBox(check.message.c_str());
  }
  settings.SetInt(setting, field);
  SettingsChanged();
}

void MainDialog::ChangeAddress(size_t binding) {
  uint32_t address = 0;
  Backend().GetAddress(kBindings[binding].control, &address);
  char text[kAddressTextSize];
  FormatAddress(address, text, sizeof text);
  settings.Set(kBindings[binding].setting, text);
  SettingsChanged();
}

void MainDialog::ChangeDriveList(size_t binding) {
  UpdateData(true);
  std::string text = Backend().GetListText(kBindings[binding].control);
  if (text.size() > kLongestListText) {
    text.resize(kLongestListText);
  }
  settings.Set(kBindings[binding].setting, text.c_str());
  SettingsChanged();
}

void MainDialog::OnTextChange(int32_t id) {
  size_t binding = 0;
  if (!FindBinding(id, false, &binding)) {
    return;
  }
  switch (KindOf(id)) {
    case ControlKind::IpAddress:
      ChangeAddress(binding);
      break;
    case ControlKind::Edit:
      if (HoldsNumber(kBindings[binding])) {
        ChangeInteger(binding);
      } else {
        UpdateData(true);
        settings.Set(kBindings[binding].setting, FieldAt(binding).text.c_str());
        SettingsChanged();
      }
      break;
    default:
      break;
  }
}

void MainDialog::OnClick(int32_t id) {
  size_t binding = 0;
  const ControlKind kind = KindOf(id);
  if ((kind == ControlKind::CheckBox || kind == ControlKind::RadioButton) &&
      FindBinding(id, false, &binding)) {
    UpdateData(true);
    const int32_t number = FieldAt(binding).number;
    // A check box stores 0 or 1; a radio group the index of its set button.
    settings.SetInt(kBindings[binding].setting,
                    kind == ControlKind::CheckBox ? (number != 0 ? 1 : 0) : number);
    SettingsChanged();
    if (kBindings[binding].setting == Setting::ImageType) {
      LockImageType();
    }
    return;
  }
  switch (id) {
    case kIdClearLog:
      log.Clear();
      break;
    case kIdBrowse:
      Browse();
      break;
    case kIdRunRom:
      OnRunRom();
      break;
    case kIdPaceBursts:
    case kIdPaceEven:
    case kIdPaceAutomatic:
      ChoosePacing(Backend().GetRadioIndex(kIdPaceBursts));
      break;
    case kIdOfferAccept:
      AcceptOffer();
      break;
    case kIdOfferDismiss:
      DismissOffer();
      break;
    default:
      Dialog::OnClick(id);
      break;
  }
}

void MainDialog::OnSelectionChange(int32_t id) {
  size_t binding = 0;
  if (KindOf(id) == ControlKind::DropDownList && FindBinding(id, false, &binding)) {
    ChangeDriveList(binding);
  }
}

void MainDialog::OnVerticalScroll(int32_t id, int32_t code) {
  size_t binding = 0;
  if (FindBinding(id, true, &binding)) {
    StepSpin(binding, code);
  }
}

void MainDialog::StepSpin(size_t binding, int32_t code) {
  const Setting setting = kBindings[binding].setting;
  int32_t& field = FieldAt(binding).number;
  // In 64 bits, so that a value loaded at the edge of 32 bits cannot overflow.
  int64_t value = field;
  if (code == kScrollLineUp) {
    ++value;
  } else if (code == kScrollLineDown) {
    --value;
  }
  // Every code clamps, so a value loaded out of range is pulled into it.
  const SettingRange& range = *SettingRangeOf(setting);
  field = static_cast<int32_t>(std::clamp<int64_t>(value, range.lowest, range.highest));
  UpdateData(false);
  settings.SetInt(setting, field);
  SettingsChanged();
}

void MainDialog::Browse() {
  FieldOf(Setting::ImageType).number = kRomDiscImageType;
  // Where the user last was: the current rom's folder, else that of the
  // rom chosen last (the field may have been emptied since).
  std::string folder = FolderOfFile(FieldOf(Setting::N64RomName).text);
  if (folder.empty()) {
    folder = lastRomFolder;
  }
  std::string path;
  if (!Backend().OpenFileDialog(RomFileFilter(CanUnpackArchives()).c_str(), folder, &path)) {
    return;
  }
  SetRom(path);
}

void MainDialog::SetRom(const std::string& path) {
  FieldOf(Setting::N64RomName).text = path;
  settings.Set(Setting::N64RomName, path.c_str());
  UpdateData(false);
  lastRomFolder = FolderOfFile(path);
}

void MainDialog::ChooseRom(const std::string& path, const char* how) {
  const std::string shown = PrintableText(path);
  // The field is locked while serving: the rom served stays the one shown.
  if (!Backend().IsControlEnabled(kIdRomName)) {
    log.Fail(
        "Rom not chosen: %s (%s) cannot be served until the server is stopped; stop it and "
        "choose the rom again\n",
        shown.c_str(), how);
    return;
  }
  const RomFileCheck check = CheckRomFile(path);
  if (!check.problem.empty()) {
    log.Fail("Rom not chosen: %s (%s) %s; choose a rom with Browse or drop one on the window\n",
             PrintableText(check.path).c_str(), how, check.problem.c_str());
    return;
  }
  FieldOf(Setting::ImageType).number = kRomDiscImageType;
  SetRom(check.path);
  log.Printf("Rom chosen: %s (%s)\n", PrintableText(check.path).c_str(), how);
}

void MainDialog::OnFilesDropped(const std::vector<std::string>& paths) {
  if (paths.size() == 1) {
    ChooseRom(paths.front(), "dropped on the window");
  } else if (paths.size() > 1) {
    log.Fail("Rom not chosen: %d files were dropped on the window; drop one rom at a time\n",
             static_cast<int>(paths.size()));
  }
}

void MainDialog::OnSystemCommand(int32_t command) {
  // Windows uses the low four bits of a system command for itself, so they are masked off before
  // comparing: 0x0013 would count as 0x0010. For a match, kAboutCommand must have these bits
  // clear.
  if ((command & 0xFFF0) == kAboutCommand) {
    std::unique_ptr<DialogBackend> aboutBackend = Backend().CreateSibling();
    // Without a sibling backend no dialog opens. The backend is declared outside this block so
    // that it outlives the dialog that refers to it.
    if (aboutBackend != nullptr) {
      AboutDialog about(*aboutBackend);
      about.DoModal();
    }
  }
}

}  // namespace tarnwick
