// The order and the searches of the list-box and combo-box items, by their texts: a sorted box
// keeps its items in order without regard to case, and the searches compare without regard to
// case too.
#pragma once

#include <QString>

#include <functional>

// The item text at an index, 0 to the count less one.
using ItemTextFunction = std::function<QString(int)>;

// The index a new text takes in a sorted box of nCount items: after every item whose text sorts
// before it or equal to it, so that equal texts stay in the order they were added.
int SortedInsertIndex(int nCount, const ItemTextFunction& itemText, const QString& text);

// The first item, searching from the one after nStartAfter to the end and then from the first
// to nStartAfter, whose text equals text (bExact) or begins with it (!bExact); -1 when none
// does. A start of -1, or one that is no item's index, searches the whole box from the first.
int FindItemText(int nCount, int nStartAfter, const ItemTextFunction& itemText, const QString& text, bool bExact);
