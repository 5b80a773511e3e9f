// The OK and Cancel buttons of a dialog.
#pragma once

class wxSizer;
class wxWindow;

// OK and Cancel in a row: "OK" in Latin letters as on every button of the
// program (the toolkit's stock label would be its own translation, in
// Cyrillic letters), the default button that Enter presses; "Отмена".
wxSizer* OkCancelButtons(wxWindow* parent);
