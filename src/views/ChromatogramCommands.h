// The commands of the chromatogram window in one table: each command's id,
// its menu text, where it appears (a popup of the window's menu, the
// chromatogram toolbar, keys of the window's accelerator table, the peak
// table's header menu) and whether its menu item carries a check mark. The
// window's menu, its accelerator table and the check marks are made from
// this table; the handlers stay with the document, the views and the frame.
//
// A key is either in the menu text (after "\t": the menu's own accelerator,
// which a focused control that takes the key gets first) or in the extra
// keys (the accelerator table, which comes before the focused control),
// never in both, so that no key reaches a command twice.
#pragma once
#include <vector>

// The popups of the chromatogram window's menu.
enum class ChromatogramPopup {
    None,         // not in the menu (toolbar, keys or header menu only)
    File,         // "&Хроматограмма", with the main window's file commands
    Edit,         // "&Правка"
    Peaks,        // "П&ики"
    Calibration,  // "&Градуировка"
    View,         // "&Вид"
    Overlay,      // the submenu "Наложение хроматограммы" of "&Вид"
    Recording,    // "&Запись"
    MainMenu,     // a popup of the main window's menu that the window's menu carries
    HeaderMenu,   // the peak table's header menu ("Таблица пиков")
};

struct CChromatogramCommand {
    int id;
    const char* text;  // UTF-8; "&" and "\t<key>" as the menu takes them
    ChromatogramPopup popup;
    bool separatorBefore;  // a separator above the item in its popup
    bool check;            // the item shows a check mark
    bool toolbar;          // a button of the chromatogram toolbar
    const char* keys;      // extra keys of the accelerator table ("A", "Ctrl+Insert"; "," between); null
};

// Every command of the chromatogram window, in menu order within each popup.
const std::vector<CChromatogramCommand>& ChromatogramCommands();
// The entry of a command; null for an id that is not in the table.
const CChromatogramCommand* FindChromatogramCommand(int id);
// Whether the command's menu item carries a check mark.
bool IsChromatogramCheckCommand(int id);
// The titles of the popups, and of the overlay submenu.
const char* ChromatogramPopupTitle(ChromatogramPopup popup);
