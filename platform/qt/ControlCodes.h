// The codes of the controls (CListBox, CCheckListBox, CComboBox, CSpinButtonCtrl), with the
// values the system's code was written for: the styles a control is made with, the answers of
// its calls, and the up-down control's acceleration record.
#pragma once

#include "platform/base/WinTypes.h"

// Answers of the list-box and combo-box calls: an index or count out of range (or an item
// missing), and a lack of memory.
inline constexpr int LB_OKAY = 0;
inline constexpr int LB_ERR = -1;
inline constexpr int LB_ERRSPACE = -2;
inline constexpr int CB_OKAY = 0;
inline constexpr int CB_ERR = -1;
inline constexpr int CB_ERRSPACE = -2;

// List-box styles: items kept in order of their texts, without regard to case.
inline constexpr DWORD LBS_SORT = 0x0002;

// Combo-box styles: an edit field with a drop-down list, or a drop-down list alone (the
// default); items kept in order of their texts, without regard to case.
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_SORT = 0x0100;

// The check boxes of a check list box: a box the user cannot toggle (its owner sets it), one
// that toggles between unchecked and checked, and the same two with a third, indeterminate,
// state.
inline constexpr UINT BS_CHECKBOX = 0x0002;
inline constexpr UINT BS_AUTOCHECKBOX = 0x0003;
inline constexpr UINT BS_3STATE = 0x0005;
inline constexpr UINT BS_AUTO3STATE = 0x0006;

// Check states.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
inline constexpr int BST_INDETERMINATE = 2;

// Up-down (spin) styles. UDS_SETBUDDYINT: the buddy edit shows the position as a number.
// UDS_ALIGNRIGHT: the control sits inside its buddy's right edge. UDS_AUTOBUDDY: the buddy is
// the edit made just before the control in the same parent. UDS_ARROWKEYS: the Up and Down
// keys in the buddy step the position. UDS_NOTHOUSANDS: no group separator in the number.
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
inline constexpr DWORD UDS_AUTOBUDDY = 0x0010;
inline constexpr DWORD UDS_ARROWKEYS = 0x0020;
inline constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

// One step of an up-down control's acceleration: once an arrow has been held nSec seconds,
// each step moves the position by nInc.
struct UDACCEL {
    UINT nSec;
    UINT nInc;
};
