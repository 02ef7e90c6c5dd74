/*
 * Holds the fixed texts for message types and time formats and hands them to the string resource
 * module as one table. RegisterPresentationStrings has to run before these ids are looked up, for
 * instance by CLogMsg::GetFieldText.
 */
#include "core/PresentationStrings.h"

#include "platform/base/StringResource.h"

#include <iterator>

namespace {

// Three runs of ids: 12 short names, 16 long names and 30 time formats, 58 entries in all. The
// short names follow ETypeIndex, so 64 + 4 gives "ERR" for typeIndexError. The long names do not:
// Comment and Internal are swapped and no user type is listed, so a type index cannot select them.
// The assertion below compares only the number of entries; a wrong or repeated id would still
// compile.
constexpr STRING_RESOURCE kPresentationStrings[] = {
    {64, u"VER"},
    {65, u"INFO"},
    {66, u"STAT"},
    {67, u"WARN"},
    {68, u"ERR"},
    {69, u"BUG"},
    {70, u"INT"},
    {71, u"REG"},
    {72, u"CMT"},
    {73, u"U"},
    {74, u"INV"},
    {75, u"RES"},

    {112, u"Verbose"},
    {113, u"Info"},
    {114, u"Status"},
    {115, u"Warning"},
    {116, u"Error"},
    {117, u"Bug"},
    {118, u"Reg test"},
    {119, u"Comment"},
    {120, u"Internal"},
    {121, u"Invalid"},
    {122, u"Reserved 1"},
    {123, u"Reserved 2"},
    {124, u"Reserved 3"},
    {125, u"Reserved 4"},
    {126, u"Reserved 5"},
    {127, u"Reserved 6"},

    {880, u"Custom"},
    {881, u"%m/%d/%y %I:%M:%S %p"},
    {882, u"%m/%d/%y %H:%M:%S"},
    {883, u"%m/%d/%y %I:%M %p"},
    {884, u"%m/%d/%y %H:%M"},
    {885, u"%m/%d %I:%M:%S %p"},
    {886, u"%m/%d %H:%M:%S"},
    {887, u"%m/%d %I:%M %p"},
    {888, u"%m/%d %H:%M"},
    {889, u"%d-%b-%y %I:%M:%S %p"},
    {890, u"%d-%b-%y %H:%M:%S"},
    {891, u"%d-%b-%y %I:%M %p"},
    {892, u"%d-%b-%y %H:%M"},
    {893, u"%d-%b %I:%M:%S %p"},
    {894, u"%d-%b %H:%M:%S"},
    {895, u"%d-%b %I:%M %p"},
    {896, u"%d-%b %H:%M"},
    {897, u"%B %d, %Y %I:%M:%S %p"},
    {898, u"%B %d, %Y %H:%M:%S"},
    {899, u"%B %d, %Y %I:%M %p"},
    {900, u"%B %d, %Y %H:%M"},
    {901, u"%m/%d/%y"},
    {902, u"%m/%d"},
    {903, u"%d-%b-%y"},
    {904, u"%d-%b"},
    {905, u"%B %d, %Y"},
    {906, u"%I:%M:%S %p"},
    {907, u"%H:%M:%S"},
    {908, u"%I:%M %p"},
    {909, u"%H:%M"},
};

// Every short name, long name and format, in the order of their ids.
static_assert(std::size(kPresentationStrings) == (IDS_TYPE_SHORT_RESERVED - IDS_TYPE_SHORT_FIRST + 1) +
                                                     (IDS_TYPE_LONG_LAST - IDS_TYPE_LONG_FIRST + 1) +
                                                     (IDS_TIME_FORMAT_LAST - IDS_TIME_FORMAT_CUSTOM + 1));

} // namespace

void RegisterPresentationStrings() noexcept
{
    // The table is a namespace-scope constant, so it stays valid for the whole run of the program.
    RegisterStringTable(kPresentationStrings, std::size(kPresentationStrings));
}
