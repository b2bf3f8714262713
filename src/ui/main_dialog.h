// MainDialog: the main window with the server's settings, the rom, the log pane and Run Rom.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "control/pacing_advice.h"
#include "control/serving_control.h"
#include "control/serving_session.h"
#include "settings/setting_table.h"
#include "ui/dialog.h"
#include "ui/dialog_log_pane.h"

namespace tarnwick {

class MessageLog;
class SettingsStore;

// The main window: the settings the server uses, the rom file, the log pane
// and the run button. Keeps one field per bound control (the table of
// bindings in main_dialog.cpp) and writes every change the operator makes to
// the store at once, handing the live ones on to a running server.
class MainDialog final : public Dialog {
 public:
  // `folders` say where "settings.ini", "n64emu.gcm" and the loader are.
  MainDialog(DialogBackend& backend, SettingsStore& settings, MessageLog& log,
             SessionFolders folders);
  // Detaches the log pane if the close steps have not.
  ~MainDialog() override;

  // Fills the store from the defaults and "settings.ini", then the fields and
  // controls from the store. A file that is there but refused (not a regular
  // file, too large, unreadable) is named in the log pane once it is
  // attached, after the banner; a missing file is a first run and says nothing.
  void InitSettings();
  // Forces the rom disc view: the rom file edit and Browse shown, the image
  // file edit and the drive lists hidden. The store is not touched.
  void LockImageType();
  // The run button: starts serving when the server is not running, else stops.
  void OnRunRom();
  // The close steps: stops a running server without its stop lines, deletes
  // the source, saves "settings.ini" and detaches the log pane. A save that
  // fails is told in the log pane and in a message box, with its reason,
  // before the pane goes; the window closes all the same. False, with nothing
  // saved, when the settings folder cannot be had.
  bool PrepareClose();

  // A rom named when the program was started (on its command line): chosen
  // once the window is initialised, as a dropped file is.
  void ChooseRomAtStart(std::string path) { romAtStart = std::move(path); }

  ServingControl& Control() { return session.Control(); }
  // A console at `from` (network order) asked for reads that were ignored:
  // the window offers to answer it, once per address while the window is
  // open. On the window's thread; the server's worker posts it here.
  void OfferConsole(uint32_t from);

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(DataExchange& exchange) override;
  // Enter and Escape neither end the window nor run the close steps.
  void OnOK() override;
  void OnCancel() override;
  void OnTextChange(int32_t id) override;
  void OnClick(int32_t id) override;
  void OnSelectionChange(int32_t id) override;
  void OnVerticalScroll(int32_t id, int32_t code) override;
  void OnSystemCommand(int32_t command) override;
  void OnClose() override;
  // While serving: what has been served, in the window's title and the
  // status line.
  void OnTimer() override;
  // A rom file dropped on the window is chosen; anything else is told.
  void OnFilesDropped(const std::vector<std::string>& paths) override;

 private:
  // The value of one bound control: a number (an integer edit, a check box,
  // a radio group) or a text (a path edit).
  struct Field {
    int32_t number = 0;
    std::string text;
  };
  // The field of the binding at `index`, and of the one for `setting`.
  Field& FieldAt(size_t index) { return fields[index]; }
  Field& FieldOf(Setting setting);
  // An integer edit's change: the field back and the setting's check message
  // when the new value is refused; the field goes to the store in every case.
  void ChangeInteger(size_t binding);
  void ChangeAddress(size_t binding);
  void ChangeDriveList(size_t binding);
  // A spin bar's step: the field held to the setting's range.
  void StepSpin(size_t binding, int32_t code);
  // The store changed from the window: a running server takes the live settings.
  void SettingsChanged();
  void Browse();
  // Chooses the rom file `path`, named from outside the window (`how`, such
  // as "dropped on the window"), once it has been looked at; a file that
  // cannot be the rom, or a rom that cannot change while serving, is told
  // in the log instead.
  void ChooseRom(const std::string& path, const char* how);
  // The rom field and "N64 Rom Name" set to `path`, as Browse and a drop do.
  void SetRom(const std::string& path);
  // The address setting shown in control `id`; 0.0.0.0 when it does not read
  // as an address.
  void ShowAddressSetting(Setting setting, int32_t id);
  // Enables or disables the controls that must not change while serving.
  void LockServingControls(bool locked);
  // The transfer statistics in the title and the status line from a start
  // until the next stop; after it the run's summary in the status line.
  void ShowStatistics(bool serving);
  // The pacing buttons set from "Auto Pace" and "Even Pacing", and a
  // button's choice written to them.
  void ShowPacing();
  void ChoosePacing(int32_t index);
  // What an offer bar offers; it takes the status line's place while shown.
  enum class Offer : uint8_t { None, Console, Address };
  void ShowOffer(Offer kind);
  // "Answer this console" or "Use this address", and "Not now".
  void AcceptOffer();
  void DismissOffer();
  // This computer's addresses to serve on, after a bind to an address it
  // lacks.
  void OfferAddresses();
  // Saves "settings.ini" now; false after a failure, which is told in the
  // log pane.
  bool SaveNow();
  // A save that found the settings file read-only and kept the settings in
  // the user's folder says so, in the log and in a message box.
  void TellSettingsKeptElsewhere(const SettingsFileOutcome& saved);

  SettingsStore& settings;
  MessageLog& log;

  // Fields, one per binding at its position, exchanged by DoDataExchange.
  std::vector<Field> fields;

  DialogLogPane pane;
  bool paneAttached = false;
  // Why "settings.ini" was refused at the start, for the pane once it is
  // attached; empty when it loaded or was missing.
  std::string loadFailure;
  // The file's values that were not taken (an address that is none), for the
  // pane likewise.
  std::vector<std::string> loadWarnings;
  // No settings file yet: the banner and the address fields say what to set.
  bool firstStart = false;
  ServingSession session;
  // The last statistics shown, for the rate since then.
  ServerStatistics shownStatistics;
  std::chrono::steady_clock::time_point shownAt;
  // When the current or last run started, for its summary.
  std::chrono::steady_clock::time_point servingSince;

  // The offer shown, and what it offers: the console's address (network
  // order), or the addresses in the list's order.
  Offer offer = Offer::None;
  uint32_t offeredConsole = 0;
  std::vector<std::string> offeredAddresses;
  // Each console is offered once; those found while another offer is shown
  // wait their turn.
  std::set<uint32_t> consolesOffered;
  std::deque<uint32_t> consolesWaiting;
  // Held by the tasks that the worker posts: gone with the window.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // The bursts' losses while serving, and the advice they gave (kept in the
  // status line while the bursts go on).
  BurstLossWatch lossWatch;
  std::string pacingAdvice;
  // The rom named on the command line, until the window is initialised.
  std::string romAtStart;
  // The folder of the rom last chosen, for Browse when the field is empty.
  std::string lastRomFolder;
};

}  // namespace tarnwick
