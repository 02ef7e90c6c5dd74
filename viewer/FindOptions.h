// The bits of the find options word (CLXViewerApp::m_dwFindFlags), which the find dialog sets
// and the find commands of every query window read. Bit k of FIND_FIELDS stands for the text
// field fieldComponent + k (Component, Context, File, Machine, Message, Module, Process). The
// low 16 bits are also the match flags the text test hands to MatchText: whole field, match
// case, and the regular-expression bit, with which nothing ever matches.
#pragma once

#include "core/LogMsg.h"
#include "core/MatchText.h"
#include "platform/base/WinTypes.h"

// The searchable fields: FIND_FIELD_COUNT fields from FIND_FIRST_FIELD on.
inline constexpr int FIND_FIRST_FIELD = fieldComponent;
inline constexpr int FIND_FIELD_COUNT = fieldProcess - fieldComponent + 1;
inline constexpr DWORD FIND_FIELDS = (1u << FIND_FIELD_COUNT) - 1;
inline constexpr DWORD FIND_WHOLE_FIELD = MATCH_WHOLE_TEXT;
inline constexpr DWORD FIND_MATCH_CASE = MATCH_CASE_SENSITIVE;
inline constexpr DWORD FIND_REGULAR_EXPRESSION = MATCH_NEVER;
inline constexpr DWORD FIND_DOWN = 0x800;
// The part of the options word that goes to MatchText.
inline constexpr DWORD FIND_MATCH_FLAGS = 0xFFFF;

// The option bit of a searchable field.
constexpr DWORD FindFieldBit(int nField) noexcept
{
    return 1u << (nField - FIND_FIRST_FIELD);
}

static_assert(FIND_FIELDS == 0x7F && FindFieldBit(fieldProcess) == 0x40, "one bit for each text field");
