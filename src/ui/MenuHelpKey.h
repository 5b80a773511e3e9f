// F1 on an item of an open menu. While a menu is open the toolkit gives the
// keyboard to the menu, never to the window's accelerators; the menus of the
// frame's menu bar are watched as they open, and F1 on one of their items
// closes the menu and names the item's command to the caller.
#pragma once
#include <functional>

class wxFrame;

// onHelp gets the command id of the item selected in the open menu (0 for
// none); the key counts as taken either way.
void InstallMenuHelpKey(wxFrame* frame, std::function<void(int id)> onHelp);
