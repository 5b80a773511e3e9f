// Menus made from tables of the program's command ids and their texts.
#pragma once
#include <vector>

class wxMenu;

struct CMenuItem {
    int id;            // the program's command id; 0: a separator
    const char* text;  // UTF-8, with "&" and "\t<accelerator>" as wxMenu takes them
};

wxMenu* MakeMenu(const std::vector<CMenuItem>& items);
