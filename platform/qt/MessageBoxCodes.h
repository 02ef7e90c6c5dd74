// The codes of a message box, with the values the system's code was written for: the type word
// (buttons | icon | default button) that every box is asked with, and the answers it gives.
#pragma once

#include "platform/base/WinTypes.h"

#include <array>
#include <cstddef>

// Buttons (the low four bits of the type word).
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
inline constexpr UINT MB_TYPEMASK = 0xF;

// Icons.
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x20;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0xF0;

// The default button: the first (0) to the fourth.
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFBUTTON4 = 0x300;
inline constexpr UINT MB_DEFMASK = 0xF00;

// A plain beep (MessageBeep's "simple beep"); the icon values above name the other sounds.
inline constexpr UINT MB_SIMPLEBEEP = 0xFFFFFFFF;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The answers of a type word's buttons, in their order; unused places are 0. An unknown button
// kind is a plain OK box.
inline constexpr std::array<int, 3> MessageBoxAnswers(UINT nType)
{
    switch (nType & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL, 0};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO, 0};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL, 0};
    default: return {IDOK, 0, 0};
    }
}

// The answer of the type word's default button (Enter); a default button beyond the box's
// buttons is the first.
inline constexpr int MessageBoxDefaultAnswer(UINT nType)
{
    const auto answers = MessageBoxAnswers(nType);
    const size_t i = (nType & MB_DEFMASK) >> 8;
    return i < answers.size() && answers[i] != 0 ? answers[i] : answers[0];
}
