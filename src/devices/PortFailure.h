// Why a serial port did not open, told to the laboratory: the port, its
// device file, the system's reason and, for the usual causes, what to do
// (plug the adapter in; join the group that owns the port and log in
// again; free the port from the device or program that holds it).
#pragma once
#include <wx/string.h>

class CSerialException;

// One line, for the message box and the work log alike; port: 0-based.
// The file's owner and group are looked up now.
wxString PortFailureText(int port, const CSerialException& e);
