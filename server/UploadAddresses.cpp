/*
 * Decides from a registry list whether a peer may upload a configuration, and reports a refusal as
 * a service event. The list is read again for each check, so a changed value takes effect without
 * a restart. The reader's error code matters: a missing key or value opens the loopback rule,
 * while any other failure refuses the peer.
 */
#include "server/UploadAddresses.h"

#include "platform/registry/Registry.h"
#include "platform/files/ServerHelpers.h"
#include "platform/sockets/IPv4Address.h"
#include "platform/base/TextConvert.h"
#include "platform/base/WinError.h"
#include "server/EventReport.h"
#include "server/MessageTable.h"
#include "server/RegistryNames.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {
// The strings of "Upload addresses"; false when they cannot be had, with the error in rlError
// (ERROR_FILE_NOT_FOUND when the key or the value is missing).
bool ReadUploadAddresses(std::vector<std::string>& rastr, LONG& rlError)
{
    HKEY hKey = nullptr;
    rlError = RegOpenKeyExW(HKEY_LOCAL_MACHINE, STR_BASE_KEY, 0, KEY_QUERY_VALUE, &hKey);
    if (rlError != ERROR_SUCCESS)
        return false;
    DWORD dwType = 0;
    DWORD cb = 0;
    // This first query gets only the type and the size in bytes; the second fills a buffer of that
    // size, and the resize after it trims the text to what was delivered.
    rlError = RegQueryValueExW(hKey, STR_UPLOAD_ADDRESSES, nullptr, &dwType, nullptr, &cb);
    std::u16string str;
    if (rlError == ERROR_SUCCESS) {
        if (dwType != REG_MULTI_SZ) {
            rlError = ERROR_INVALID_DATATYPE;
        } else {
            str.resize(cb / sizeof(WCHAR));
            rlError = RegQueryValueExW(hKey, STR_UPLOAD_ADDRESSES, nullptr, &dwType,
                                       reinterpret_cast<BYTE*>(str.data()), &cb);
            str.resize(cb / sizeof(WCHAR));
        }
    }
    RegCloseKey(hKey);
    if (rlError != ERROR_SUCCESS)
        return false;
    for (size_t i = 0; i < str.size();) {
        const size_t iEnd = std::min(str.find(u'\0', i), str.size());
        if (iEnd == i)
            break; // the empty string that ends the list
        rastr.push_back(WTOM(std::u16string_view(str).substr(i, iEnd - i)));
        i = iEnd + 1;
    }
    return true;
}
} // namespace

bool IsUploadAllowedFrom(const std::string& strPeerAddress)
{
    DWORD dwPeer = 0;
    if (!ParseIPv4Address(strPeerAddress, &dwPeer))
        return false;
    std::vector<std::string> astrAllowed;
    LONG lError = ERROR_SUCCESS;
    if (!ReadUploadAddresses(astrAllowed, lError))
        return lError == ERROR_FILE_NOT_FOUND && (dwPeer >> 24) == 127;
    for (const std::string& strAllowed : astrAllowed) {
        DWORD dwAllowed = 0;
        // Addresses are compared as numbers; an entry that does not parse is skipped and the rest
        // still count.
        if (ParseIPv4Address(strAllowed, &dwAllowed) && dwAllowed == dwPeer)
            return true;
    }
    return false;
}

void ReportUploadRefused(const std::string& strPeerAddress)
{
    try {
        WCHAR szDenied[260];
        GetSystemErrorText(ERROR_ACCESS_DENIED, szDenied, 260, u"Access is denied.");
        const std::string strPeer = strPeerAddress.empty() ? std::string("an unknown address") : strPeerAddress;
        WriteServiceEvent(EVT_UPLOAD_NOT_SAVED, {std::u16string(szDenied) + u"  Uploads from " + MTOW(strPeer) +
                                       u" are not accepted (registry value '" + STR_UPLOAD_ADDRESSES + u"')."});
    } catch (const std::bad_alloc&) {
        // The event is lost, as any event that cannot be written.
    }
}
