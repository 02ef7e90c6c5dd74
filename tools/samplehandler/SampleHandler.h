// The sample message handler (module lxsamplehandler.so, ProgID "Lexvan.SampleHandler"):
// appends every record it receives to the file named by its init string, an absolute path.
//
// One line per message, fields separated by tabs, in this order: time of logging (UTC,
// "YYYY-MM-DDTHH:MM:SS.mmmZ"), local time minus UTC in minutes, type (0xHHHHHHHH), process
// id, thread id, component, context, machine, process, module, file, line, message. Texts
// are UTF-8 with tab, line feed, carriage return and backslash written \t, \n, \r and \\.
// Each OnReceive call appends its lines with one write, so they are in the file when it
// returns; a write that fails accepts the records whose lines were written whole (E_FAIL).
#pragma once

#include "platform/base/WinTypes.h"

// {508527AC-33ED-4AD0-9334-146606C2C450}
inline constexpr CLSID CLSID_SampleHandler = {0x508527AC, 0x33ED, 0x4AD0,
                                              {0x93, 0x34, 0x14, 0x66, 0x06, 0xC2, 0xC4, 0x50}};
inline constexpr char16_t PROGID_SampleHandler[] = u"Lexvan.SampleHandler";
