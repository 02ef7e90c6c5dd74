// Which peers may upload a configuration. An upload rewrites the server's configuration file
// and registry values and may make the server restart or reboot the machine, so it is taken
// only from the addresses that the base-key value "Upload addresses" lists (REG_MULTI_SZ, one
// dotted IPv4 address per string). Without that value only loopback peers (127.0.0.0/8) may
// upload; an empty list, a value of another type or one that cannot be read lets nobody.
#pragma once

#include <string>

inline constexpr const char16_t* STR_UPLOAD_ADDRESSES = u"Upload addresses";

// Whether a configuration may be uploaded from the peer at this dotted IPv4 address.
bool IsUploadAllowedFrom(const std::string& strPeerAddress);
// Reports EVT_UPLOAD_NOT_SAVED (an uploaded configuration was not saved) with access denied and
// the peer's address as its text.
void ReportUploadRefused(const std::string& strPeerAddress);
