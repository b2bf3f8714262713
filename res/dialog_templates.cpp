// The program's dialog templates and strings, as data. Positions and sizes
// are in dialog units; controls are listed in tab order.
#include "control/program_identity.h"
#include "ui/dialog_template.h"
#include "ui/resource_ids.h"

namespace tarnwick {
namespace {

using namespace res;

// Lays out the main and About dialogs and holds the help texts as constant tables, with two lookup
// functions as the way out of this file. A dialog is found by id in kTemplates, and its entry
// names the array of controls to build; texts are found by id in kStrings. The two tables are
// searched separately, so an id needs to be unique only within its own table. Everything is
// constexpr data with static lifetime, so callers get pointers that they neither free nor outlive,
// and no initialisation has to run before a lookup.
constexpr uint32_t kEditStyle = kStyleTabStop | kStyleBorder;
constexpr uint32_t kNumberStyle = kEditStyle | kStyleNumber;
// Each drop-down list in the main dialog adds kStyleHidden to this, so none of them shows until
// code elsewhere reveals it.
constexpr uint32_t kListStyle = kStyleTabStop | kStyleVScroll;

// Order matters as well as position: Bursts carries kStyleGroup and Even and Automatic follow
// without it, which by dialog convention makes the three one group of radio buttons; Image File
// starts another in the same way. Each spin bar touches its edit's right edge (Delay: 35 + 25 =
// 60), so move or resize the two together. The hidden image and drive controls lie over the log's
// area, and the offer controls over the status line, so showing them needs the others out of the
// way. Captions and group boxes share kIdStatic, so that id cannot pick out a single control.
constexpr ControlTemplate kMainControls[] = {
    {kIdGcAddress, ControlKind::IpAddress, "", 13, 17, 102, 15, kStyleTabStop | kStyleDisabled, 0},
    {kIdGcPort, ControlKind::Edit, "", 120, 17, 42, 15, kNumberStyle | kStyleDisabled, 0},
    {kIdPcAddress, ControlKind::IpAddress, "", 179, 18, 102, 15, kStyleTabStop | kStyleDisabled, 0},
    {kIdPcPort, ControlKind::Edit, "", 285, 18, 42, 15, kNumberStyle | kStyleDisabled, 0},
    {kIdDelay, ControlKind::Edit, "", 35, 50, 25, 15, kNumberStyle, 0},
    {kIdFrequency, ControlKind::Edit, "", 122, 50, 25, 15, kNumberStyle, 0},
    {kIdCache, ControlKind::Edit, "", 193, 50, 25, 15, kNumberStyle, 0},
    {kIdEcho, ControlKind::CheckBox, "Echo", 239, 53, 31, 10, kStyleTabStop | kStyleAuto, 0},
    {kIdClearLog, ControlKind::PushButton, "&Clear Log", 277, 51, 50, 14, kStyleTabStop, 0},
    // The pacing, in a row of its own under Delay and Frequency.
    {kIdPaceBursts, ControlKind::RadioButton, "Bursts", 42, 72, 36, 10,
     kStyleAuto | kStyleGroup | kStyleTabStop, 0},
    {kIdPaceEven, ControlKind::RadioButton, "Even", 82, 72, 30, 10, kStyleAuto, 0},
    {kIdPaceAutomatic, ControlKind::RadioButton, "Automatic", 116, 72, 48, 10, kStyleAuto, 0},
    // The rom's path takes the width that resizing adds; its buttons keep to the right edge.
    {kIdRomName, ControlKind::Edit, "", 14, 99, 202, 13, kEditStyle, 0, kAnchorGrowWidth},
    {kIdBrowse, ControlKind::PushButton, "&Browse", 222, 98, 50, 14, kStyleTabStop, 0,
     kAnchorFollowRight},
    {kIdRunRom, ControlKind::PushButton, "&Run Rom", 277, 98, 50, 14, kStyleTabStop, 0,
     kAnchorFollowRight},
    {kIdLog, ControlKind::RichEdit, "", 7, 123, 326, 107,
     kStyleTabStop | kStyleBorder | kStyleVScroll | kStyleMultiline | kStyleAutoVScroll |
         kStyleReadOnly,
     0, kAnchorGrowWidth | kAnchorGrowHeight},
    {kIdStatic, ControlKind::GroupBox, "PC Address", 173, 7, 160, 32, kStyleNone, 0},
    {kIdImageName, ControlKind::Edit, "", 38, 166, 137, 13, kEditStyle | kStyleHidden, 0},
    {kIdImageFile, ControlKind::RadioButton, "Image File", 19, 118, 49, 10,
     kStyleAuto | kStyleGroup | kStyleTabStop | kStyleHidden, 0},
    {kIdFolder, ControlKind::RadioButton, "Folder", 17, 151, 36, 10,
     kStyleAuto | kStyleHidden | kStyleDisabled, 0},
    {kIdDiscAspi, ControlKind::RadioButton, "Disc (aspi)", 17, 130, 49, 10,
     kStyleAuto | kStyleHidden, 0},
    {kIdDiscSpti, ControlKind::RadioButton, "Disc (spti)", 16, 140, 47, 10,
     kStyleAuto | kStyleHidden, 0},
    {kIdStatic, ControlKind::GroupBox, "GC Address", 7, 7, 161, 32, kStyleNone, 0},
    {kIdDelaySpin, ControlKind::ScrollBar, "", 60, 50, 8, 15, kStyleNone, 0},
    {kIdFrequencySpin, ControlKind::ScrollBar, "", 147, 50, 8, 15, kStyleNone, 0},
    {kIdStatic, ControlKind::GroupBox, "Settings", 7, 40, 326, 46, kStyleNone, 0},
    {kIdStatic, ControlKind::GroupBox, "GameCube Disc Access", 7, 87, 326, 32, kStyleNone, 0,
     kAnchorGrowWidth},
    {kIdSptiDrive, ControlKind::DropDownList, "", 39, 189, 151, 44, kListStyle | kStyleHidden, 0},
    {kIdCacheSpin, ControlKind::ScrollBar, "", 218, 50, 8, 15, kStyleNone, 0},
    {kIdAspiDrive, ControlKind::DropDownList, "", 46, 145, 151, 44, kListStyle | kStyleHidden, 0},
    {kIdStatic, ControlKind::Label, "Delay", 14, 53, 19, 8, kStyleGroup, 0},
    {kIdStatic, ControlKind::Label, "Frequency", 85, 53, 35, 8, kStyleGroup, 0},
    {kIdStatic, ControlKind::Label, "Cache", 170, 53, 21, 8, kStyleGroup, 0},
    {kIdStatic, ControlKind::Label, "Pacing", 14, 73, 25, 8, kStyleGroup, 0},
    // Under the log pane, which takes the room that resizing adds.
    {kIdStatus, ControlKind::Label, "", 7, 233, 326, 11, kStyleSunken, 0,
     kAnchorGrowWidth | kAnchorFollowBottom},
    // An offer takes the status line's place while it is shown: its text on
    // the left, its two buttons on the right.
    {kIdConsoleOffer, ControlKind::Label, "", 7, 234, 210, 9, kStyleHidden, 0, kAnchorFollowBottom},
    {kIdAddressOffer, ControlKind::Label, "Serve on:", 7, 234, 80, 9, kStyleHidden, 0,
     kAnchorFollowBottom},
    {kIdAddressList, ControlKind::DropDownList, "", 90, 232, 127, 60, kListStyle | kStyleHidden, 0,
     kAnchorFollowBottom},
    {kIdOfferAccept, ControlKind::PushButton, "Answer this console", 220, 231, 70, 14,
     kStyleTabStop | kStyleHidden, 0, kAnchorFollowRight | kAnchorFollowBottom},
    {kIdOfferDismiss, ControlKind::PushButton, "Not now", 293, 231, 40, 14,
     kStyleTabStop | kStyleHidden, 0, kAnchorFollowRight | kAnchorFollowBottom},
};

// The version label is empty but has an id of its own, so its text can be set at run time; the
// other labels are fixed here. Only the icon fills the last field, with the resource id of its
// picture. The right edges line up at 228 (23 + 205 for the long labels, 178 + 50 for OK), leaving
// 7 units in the dialog's width of 235.
constexpr ControlTemplate kAboutControls[] = {
    {kIdStatic, ControlKind::Icon, "", 23, 14, 20, 20, kStyleNone, kProgramIcon},
    {kIdStatic, ControlKind::Label, "Tarnwick v1.0 beta", 53, 13, 81, 8, kStyleNone, 0},
    {kIdAboutVersion, ControlKind::Label, "", 53, 24, 120, 8, kStyleNone, 0},
    {kIdStatic, ControlKind::Label, kPurposeLine, 23, 42, 205, 18, kStyleNone, 0},
    {kIdStatic, ControlKind::Label, kCopyrightLine, 23, 64, 205, 8, kStyleNone, 0},
    {kIdStatic, ControlKind::Label, kLicenceLine, 23, 76, 205, 18, kStyleNone, 0},
    {kIdOk, ControlKind::PushButton, "OK", 178, 7, 50, 16,
     kStyleTabStop | kStyleDefault | kStyleGroup, 0},
};

// Only the main dialog has kDialogResizable, and only its controls name anchors. A control added
// there without one gets the default anchor. The sizes fit the controls: in the main dialog the
// log and the status line end at 7 + 326 = 333, a margin of 7 within 340. Dialog units are
// measured from the font, so another face or size rescales the whole layout.
constexpr DialogTemplate kTemplates[] = {
    {kAboutDialog, "About Tarnwick", 235, 127, "MS Shell Dlg", 8,
     kDialogCaption | kDialogSysMenu | kDialogModalFrame, kAboutControls},
    {kMainDialog, "Tarnwick v1.0 beta  ::  Orvale", 340, 251, "MS Shell Dlg", 8,
     kDialogCaption | kDialogSysMenu | kDialogMinimizeBox | kDialogModalFrame | kDialogAppWindow |
         kDialogResizable,
     kMainControls},
};

struct StringResource {
  int32_t id;
  // Not owned: points at a string literal, which lives as long as the program.
  const char* text;
};

// Adjacent literals join into one text, so only the written \n breaks a line. The ranges and rates
// are prose that nothing here enforces; change them along with the code they describe. The Delay
// example works out as 16 blocks x 1024 = 16384 bytes per 20 ms, or 819200 bytes a second, about
// 0.8 MB/s. With the same settings, Even sends one block every 20 / 16 = 1.25 ms, the same average
// rate.
constexpr StringResource kStrings[] = {
    {kAboutString, "&About Tarnwick..."},
    // Broken into lines here: a tooltip shows a plain text as it is given.
    {kDelayHelp,
     "Delay, in milliseconds (0 to 1000): the pause after every Frequency blocks.\n"
     "Serving is capped near 1024 x Frequency bytes per Delay ms: the default\n"
     "20 ms every 16 blocks caps it near 0.8 MB/s, gentle on a slow network.\n"
     "0 never pauses and serves as fast as the network takes it, at the risk\n"
     "of lost blocks that the console must ask for again (resends)."},
    {kFrequencyHelp,
     "Frequency, in blocks between pauses (0 to 1000): how many 1 KiB blocks\n"
     "go out before each pause of Delay ms; 0 and 1 pause after every block.\n"
     "More blocks serve faster in longer bursts, which a busy network may\n"
     "drop (resends); fewer serve more gently and more slowly."},
    {kCacheHelp,
     "Cache, in MiB (0 to 100): the most memory the read cache holds. What\n"
     "the console reads on from where it stopped is read ahead, up to this\n"
     "much; a jump reads only what it asks for. Larger reads further ahead\n"
     "(good for a drive); 0 reads each burst of blocks from the files as it\n"
     "is asked for. Used from the next start."},
    {kEchoHelp,
     "Echo: marks in the log as the console reads: \".\" for each finished\n"
     "read, \"X\" for each resend, \"C\" when the cache's window moves. Shows\n"
     "at a glance that serving goes on; off keeps the log quiet."},
    {kBurstsHelp,
     "Bursts: Frequency blocks back to back, then a pause of Delay ms.\n"
     "Choose it when the console reads without \"X\" marks (resends) at a rate\n"
     "you can live with, or to compare with what older versions did."},
    {kEvenHelp,
     "Even: the bursts' average rate, one block every Delay / Frequency ms.\n"
     "Choose it for a fixed, gentle pace that loses no blocks to a burst,\n"
     "when Automatic does not settle (a network that drops blocks anyway)."},
    {kAutomaticHelp,
     "Automatic: the pace is found from the console's resends and shown in\n"
     "the status line; starts at Delay and Frequency's rate, rises while no\n"
     "block is lost. The fastest choice on most networks: choose it first.\n"
     "On Windows, pauses shorter than the system's timer can slow it down."},
};

}  // namespace

// Scans the table from the top, so if an id were entered twice the first entry would win. An
// unknown id gives null, which the caller has to check before use.
const DialogTemplate* FindDialogTemplate(int32_t id) {
  // The reference is essential: the address of the element is returned, and a by-value loop
  // variable would leave the caller with a pointer to a dead copy.
  for (const DialogTemplate& dialog : kTemplates) {
    if (dialog.id == id) {
      return &dialog;
    }
  }
  return nullptr;
}

// Works like FindDialogTemplate, but hands out the text itself and not its table entry. Null means
// that the id is unknown, which differs from an entry whose text is empty.
const char* FindStringResource(int32_t id) {
  for (const StringResource& entry : kStrings) {
    if (entry.id == id) {
      return entry.text;
    }
  }
  return nullptr;
}

}  // namespace tarnwick
