// What a heated zone of the gas chromatograph heats: its role code is
// kind x 16 + (number - 1), number 1 to 16, read from and written to the
// zone's name parameter. The role name and the classes of kinds the driver
// asks about (all decided by the kind).
#pragma once
#include <wx/string.h>

// Kind and number of a role code (signed division and remainder by 16).
inline int GetZoneRoleKind(int code) { return code / 16; }
inline int GetZoneRoleNumber(int code) { return code % 16 + 1; }

// "Колонки", "ПИД-2", "Выкл", "Зона 5", "Неизвестный(137)-9", ...
wxString GetZoneRoleName(int code);
// The name of heated zone `zone` (0-based) with the role code: its role
// name, or, for a code that names no role (kind 0), "Зона %d" with the
// zone's own number counted from 1.
wxString GetZoneName(int zone, int code);

// Any detector's zone.
bool IsDetectorZoneRole(int code);
// Zones of flame detectors.
bool IsFlameDetectorZoneRole(int code);
// Zones of detectors that an electrometer amplifies.
bool IsElectrometerZoneRole(int code);
// Zones of conductivity detectors.
bool IsConductivityDetectorZoneRole(int code);
// The zone of an electron-capture detector.
bool IsEcdZoneRole(int code);
