// The server's message table (MessageTable.h) and its registration with the event log.
#include "server/MessageTable.h"

#include "core/UniqueKeys.h"
#include "platform/service/EventLog.h"
#include "server/EventReport.h"

#include <iterator>

namespace {
// Each id has one text: the event log shows the first of two.
static_assert(KeysAreUnique(kServerMessageTable, &MESSAGE_TABLE_ENTRY::dwId), "two events share an id");

// Every event has a severity and one of the eight named categories.
constexpr bool EventsHaveACategory()
{
    for (const MESSAGE_TABLE_ENTRY& e : kServerMessageTable) {
        const bool blCategory = e.dwId >= 1 && e.dwId <= 8;
        if (!blCategory && ((e.dwId >> 30) == 0 || EventCategory(e.dwId) < 1 || EventCategory(e.dwId) > 8))
            return false;
    }
    return true;
}
static_assert(EventsHaveACategory(), "an event id names no severity or no category");
} // namespace

const MESSAGE_TABLE_ENTRY* GetServerMessageTable(size_t* pcEntries)
{
    *pcEntries = std::size(kServerMessageTable);
    return kServerMessageTable;
}

void RegisterServerMessageTable()
{
    size_t count = 0;
    const MESSAGE_TABLE_ENTRY* entries = GetServerMessageTable(&count);
    RegisterMessageTable(LX_EVENT_SOURCE, entries, count);
}
