// Ids of the program's resources and dialog controls, shared by the templates and the dialogs.
#pragma once

#include <cstdint>

// Ids of the program's resources and of the controls in its dialog templates;
// the templates in res/ and the dialogs both use them.
namespace tarnwick::res {

inline constexpr int32_t kAboutDialog = 100;
inline constexpr int32_t kAboutString = 101;
inline constexpr int32_t kMainDialog = 102;
inline constexpr int32_t kProgramIcon = 135;

// What the main window's pacing and log controls do and trade: their tooltips.
inline constexpr int32_t kDelayHelp = 110;
inline constexpr int32_t kFrequencyHelp = 111;
inline constexpr int32_t kCacheHelp = 112;
inline constexpr int32_t kEchoHelp = 113;
// When to choose each pacing: the tooltips of its three buttons.
inline constexpr int32_t kBurstsHelp = 120;
inline constexpr int32_t kEvenHelp = 121;
inline constexpr int32_t kAutomaticHelp = 122;

// The system menu command of the About entry.
inline constexpr int32_t kAboutCommand = 0x0010;

// Main window, dialog 102.
inline constexpr int32_t kIdGcAddress = 1000;
inline constexpr int32_t kIdPcAddress = 1001;
inline constexpr int32_t kIdPcPort = 1007;
inline constexpr int32_t kIdGcPort = 1009;
inline constexpr int32_t kIdDelaySpin = 1016;
inline constexpr int32_t kIdDelay = 1017;
inline constexpr int32_t kIdFrequencySpin = 1018;
inline constexpr int32_t kIdFrequency = 1019;
inline constexpr int32_t kIdRunRom = 1020;
inline constexpr int32_t kIdCache = 1021;
inline constexpr int32_t kIdImageName = 1024;
inline constexpr int32_t kIdBrowse = 1025;
inline constexpr int32_t kIdCacheSpin = 1026;
inline constexpr int32_t kIdImageFile = 1028;
inline constexpr int32_t kIdDiscAspi = 1029;
inline constexpr int32_t kIdDiscSpti = 1030;
inline constexpr int32_t kIdFolder = 1031;
inline constexpr int32_t kIdSptiDrive = 1032;
inline constexpr int32_t kIdAspiDrive = 1033;
inline constexpr int32_t kIdLog = 1034;
inline constexpr int32_t kIdClearLog = 1037;
inline constexpr int32_t kIdEcho = 1038;
inline constexpr int32_t kIdRomName = 1040;
// The status line under the log pane: what the server has served.
inline constexpr int32_t kIdStatus = 1041;
// The pacing: a radio group beside Delay and Frequency.
inline constexpr int32_t kIdPaceBursts = 1060;
inline constexpr int32_t kIdPaceEven = 1061;
inline constexpr int32_t kIdPaceAutomatic = 1062;
// The offer bar in the status line's place: the console found at another
// address ("Answer this console"), or this computer's addresses to serve on.
inline constexpr int32_t kIdConsoleOffer = 1063;
inline constexpr int32_t kIdAddressOffer = 1064;
inline constexpr int32_t kIdAddressList = 1065;
inline constexpr int32_t kIdOfferAccept = 1066;
inline constexpr int32_t kIdOfferDismiss = 1067;

// About box, dialog 100: the version line, filled in when it opens.
inline constexpr int32_t kIdAboutVersion = 1100;

}  // namespace tarnwick::res
