// The tab order of a window's controls, as the Tab key walks it: the controls that can take
// the focus from the keyboard (they accept it by Tab, are enabled, shown in their window and
// are not standing in for another widget that takes the focus for them).
#pragma once

class QWidget;

class CTabOrder {
public:
    // TRUE when Tab could give pWidget the focus.
    static bool CanTakeFocus(const QWidget* pWidget);
    // The first control inside pContainer (not pContainer itself) in the tab order; nullptr
    // when none can take the focus.
    static QWidget* FirstIn(QWidget* pContainer);
    // The next control of pFrom's window after pFrom in the tab order, wrapping around, that is
    // neither pFrom nor inside it; nullptr when there is none.
    static QWidget* NextAfter(QWidget* pFrom);
};
