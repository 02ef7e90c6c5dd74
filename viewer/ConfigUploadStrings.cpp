/*
 * Keeps the texts in a constant table, checked for duplicate ids at compile time, and hands it to
 * the shared string table under a once flag. Code that needs a text can therefore register right
 * before loading it.
 */
#include "viewer/ConfigUploadStrings.h"

#include "core/UniqueKeys.h"
#include "platform/base/StringResource.h"

#include <array>
#include <mutex>

namespace {

// The placeholders must keep their order and types, because UploadStatusText passes matching
// arguments to asprintf.
constexpr std::array<STRING_RESOURCE, 10> kConfigUploadStrings{{
    {IDS_UPLOAD_SUCCESSFUL, u"Upload successful."},
    {IDS_UPLOAD_CONNECTED, u"Connected..."},
    {IDS_UPLOAD_FAIL_CATEGORY, u"Fail:  category %d, socket error %d."},
    {IDS_UPLOAD_CONNECTION, u"Connection"},
    {IDS_UPLOAD_STATUS, u"Status"},
    {IDS_UPLOAD_SAVE_FAILED, u"Save failed."},
    {IDS_UPLOAD_DISASTER, u"DISASTER!  The configuration was uploaded but could not be saved.  The old configuration "
                          u"could not be restored.  The target message server will be unable to start."},
    {IDS_CONFIG_FILE_FILTER, u"LX configurations (*.lxc)|*.lxc|All files (*.*)|*.*||"},
    {IDS_UPLOAD_FAIL_SOCKET, u"Fail:  %s (%d)."},
    {IDP_CONFIRM_COOKIE_RESETS,
     u"The configuration change will reset the cookies for the listed message handlers or forwarders.\n\n"},
}};
static_assert(KeysAreUnique(kConfigUploadStrings, &STRING_RESOURCE::nID), "an upload text id is given twice");

} // namespace

void RegisterConfigUploadStrings() noexcept
{
    static std::once_flag once;
    // The function is noexcept, so an escaping exception would end the program. After a throw the
    // once flag stays unset and the next call tries again.
    try {
        std::call_once(once, [] { RegisterStringTable(kConfigUploadStrings.data(), kConfigUploadStrings.size()); });
    } catch (...) {
        // call_once fails only when the system cannot run it; the texts then stay unknown.
    }
}
