/*
 * Turns a table into a new wxMenu in table order, passing the program's ids through cmd::ToWx on
 * the way.
 */
#include "ui/MenuTable.h"

#include <wx/menu.h>

#include "base/CommandIds.h"
#include "base/StringTable.h"

wxMenu* MakeMenu(const std::vector<CMenuItem>& items) {
    auto* menu = new wxMenu;
    for (const CMenuItem& item : items) {
        if (item.id == 0)
            menu->AppendSeparator();
        else
            menu->Append(cmd::ToWx(item.id), U(item.text));
    }
    return menu;
}
