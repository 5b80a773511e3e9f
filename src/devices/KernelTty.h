// What the kernel tells of a terminal device: the USB adapter behind it
// (maker, model and serial number, from the sysfs device folders) and its
// stable names under /dev/serial (by-id, by-path), which udev keeps with
// the adapter however the kernel numbers its ttyUSB and ttyACM devices.
//
// The folders are given, so that tests use trees of their own. Texts read
// from a device are outside input: control characters are dropped, the
// length is capped and bytes that are not UTF-8 are read as Latin-1.
#pragma once
#include <wx/string.h>

struct CKernelTty {
    // The adapter is a USB device: its descriptor's texts follow (any may be
    // empty).
    bool usb = false;
    wxString maker;
    wxString model;
    wxString serial;
};

// The terminal <ttyFolder>/<name> ("ttyUSB0" under /sys/class/tty).
CKernelTty ReadKernelTty(const wxString& ttyFolder, const wxString& name);

// The link under <devFolder>/serial/by-id or by-path that leads to the
// device file; by-id first when the adapter has a serial number (its name
// then tells it from its twins), by-path first when it has none (by-id
// would be the same for two adapters of one model). Empty when neither
// folder has one.
wxString FindStableName(const wxString& devFolder, const wxString& device, bool hasSerial);

// Both name the same file (links followed); false when either is missing.
bool SameFile(const wxString& a, const wxString& b);
