// The programs' name, version, copyright and licence, as --version and the About box tell them.
#pragma once

// Who the programs are: the name, version and licence that --version, the
// About box and the Windows version block all tell.
namespace tarnwick {

inline constexpr char kProductName[] = "Tarnwick";
inline constexpr char kProductVersion[] = "1.0.0.0";
inline constexpr char kCopyrightLine[] = "Copyright (C) 2026 the Tarnwick developers";
// The whole licence is in LICENSE, installed beside the documentation.
inline constexpr char kLicenceLine[] =
    "License MIT: you may use, change and pass it on; it comes with no warranty.";
inline constexpr char kPurposeLine[] =
    "Serves a GameCube's network loader its disc reads from this computer.";

}  // namespace tarnwick
