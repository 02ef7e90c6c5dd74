// Widths of list-box texts in pixels, measured in the font of the list box's parent (the
// dialog), or the list box's own when it has no parent.
#pragma once

#include <QString>

class CListBox;

// The width of the text; 0 for an empty text or no list box.
int GetTextWidth(const QString& strText, const CListBox* pList);
// The width of item i's text; 0 for no such item.
int GetItemTextWidth(int i, const CListBox* pList);
// The widest item's width; 0 for an empty list box.
int GetMaxItemWidth(const CListBox* pList);
