#include "viewer/ExportStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

constexpr std::array<STRING_RESOURCE, 1> kExportStrings{{
    {IDP_EXPORT_CANNOT_OPEN_FILE, u"Cannot open file."},
}};
static_assert(KeysAreUnique(kExportStrings, &STRING_RESOURCE::nID), "an export text id is given twice");

} // namespace

void RegisterExportStrings() noexcept
{
    static std::once_flag once;
    try {
        std::call_once(once, [] { RegisterStringTable(kExportStrings.data(), kExportStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
