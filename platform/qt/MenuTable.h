// A menu resource as a table: popups with their children, items with a command id and a text
// ("&" before the mnemonic letter, "&&" for an ampersand, "\t" before the accelerator's text,
// which is shown only: the key itself comes from an accelerator table), and separators. The
// application registers its menus by resource id at start; CMenu::LoadMenu builds one.
#pragma once

#include "platform/base/WinTypes.h"

#include <QString>

#include <vector>

struct MENUITEMDEF {
    UINT nFlags = 0;            // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED (Menu.h)
    UINT nID = 0;               // the command of an item; 0 for a popup or a separator
    QString strText;
    std::vector<MENUITEMDEF> children;  // a popup's items
};

MENUITEMDEF MenuItem(UINT nID, const QString& strText, UINT nFlags = 0);
MENUITEMDEF MenuPopup(const QString& strText, std::vector<MENUITEMDEF> children);
MENUITEMDEF MenuSeparator();

// Registers (or replaces) the menu of a resource id.
void RegisterMenuResource(UINT nIDResource, std::vector<MENUITEMDEF> items);
// The registered menu of the id; nullptr when none is.
const std::vector<MENUITEMDEF>* FindMenuResource(UINT nIDResource);
