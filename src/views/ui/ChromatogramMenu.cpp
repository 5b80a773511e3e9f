/*
 * Builds the chromatogram menus and keyboard shortcuts from the one command table, so both send
 * the same command ids. Keys are split in two: plain letters are left out of the accelerator
 * table, which would take them from text fields, and are looked up by ChromatogramLetterCommand()
 * for the caller to act on.
 */
#include "views/ui/ChromatogramMenu.h"

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/tokenzr.h>

#include "base/CommandIds.h"
#include "base/StringTable.h"

void AppendChromatogramItems(wxMenu* menu, ChromatogramPopup popup, bool separatorFirst) {
    // The count check keeps a menu from starting with a separator.
    if (separatorFirst && menu->GetMenuItemCount() > 0) menu->AppendSeparator();
    for (const CChromatogramCommand& c : ChromatogramCommands()) {
        if (c.popup != popup) continue;
        if (c.separatorBefore && menu->GetMenuItemCount() > 0) menu->AppendSeparator();
        menu->Append(cmd::ToWx(c.id), U(c.text), wxString(), c.check ? wxITEM_CHECK : wxITEM_NORMAL);
    }
    // The overlay commands hang below the View menu as a submenu. The call recurses only once,
    // because Overlay is not View.
    if (popup == ChromatogramPopup::View) {
        auto* overlay = new wxMenu;
        AppendChromatogramItems(overlay, ChromatogramPopup::Overlay);
        menu->AppendSeparator();
        menu->AppendSubMenu(overlay, U(ChromatogramPopupTitle(ChromatogramPopup::Overlay)));
    }
}

std::vector<std::pair<wxMenu*, wxString>> MakeChromatogramPopups() {
    std::vector<std::pair<wxMenu*, wxString>> popups;
    for (ChromatogramPopup popup : {ChromatogramPopup::Edit, ChromatogramPopup::Peaks, ChromatogramPopup::Calibration,
                                    ChromatogramPopup::View, ChromatogramPopup::Recording}) {
        // The menus are returned as plain pointers; the caller must attach or delete them.
        auto* menu = new wxMenu;
        AppendChromatogramItems(menu, popup);
        popups.emplace_back(menu, U(ChromatogramPopupTitle(popup)));
    }
    return popups;
}

namespace {

// The extra keys of the table with their commands.
std::vector<wxAcceleratorEntry> TableKeys() {
    std::vector<wxAcceleratorEntry> entries;
    for (const CChromatogramCommand& c : ChromatogramCommands()) {
        if (!c.keys) continue;
        wxStringTokenizer keys(wxString::FromUTF8(c.keys), ",");
        while (keys.HasMoreTokens()) {
            wxAcceleratorEntry entry;
            // Spaces around each key are trimmed, so "F5, Ins" gives two entries with one command;
            // text that does not parse as a key is dropped.
            if (entry.FromString(keys.GetNextToken().Trim(false).Trim()))
                entries.emplace_back(entry.GetFlags(), entry.GetKeyCode(), cmd::ToWx(c.id));
        }
    }
    return entries;
}

bool IsLetterKey(const wxAcceleratorEntry& entry) {
    const int key = entry.GetKeyCode();
    // The limit of 128 keeps special key codes such as WXK_F1 away from the letter test.
    return entry.GetFlags() == wxACCEL_NORMAL && key < 128 && wxIsalpha(key);
}

}  // namespace

wxAcceleratorTable ChromatogramAccelerators() {
    std::vector<wxAcceleratorEntry> entries;
    for (const wxAcceleratorEntry& entry : TableKeys())
        if (!IsLetterKey(entry)) entries.push_back(entry);
    entries.emplace_back(wxACCEL_NORMAL, WXK_F1, wxID_HELP);
    return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

int ChromatogramLetterCommand(const wxKeyEvent& event) {
    if (event.GetModifiers() != wxMOD_NONE) return 0;
    const int key = wxToupper(event.GetKeyCode());
    // Both sides are upper-cased, so Caps Lock makes no difference, though Shift with a letter was
    // turned away above. The first match in table order wins, and 0 means no command.
    for (const wxAcceleratorEntry& entry : TableKeys())
        if (IsLetterKey(entry) && wxToupper(entry.GetKeyCode()) == key) return cmd::FromWxCommand(entry.GetCommand());
    return 0;
}
