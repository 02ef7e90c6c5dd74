// The server's message table, registered with the event log under the source "Lexvan".
#pragma once

#include "platform/service/EventLog.h"

inline constexpr const char16_t* LX_EVENT_SOURCE = u"Lexvan";

const MESSAGE_TABLE_ENTRY* GetServerMessageTable(size_t* pcEntries);
void RegisterServerMessageTable();
