/*
 * Turns a transfer-layer code into the spelling of its constant. The strings are literals, so the
 * pointer stays valid for the whole run and is not to be freed.
 */
#include "core/XErrors.h"

const char* XErrorName(LONG lCode)
{
    switch (lCode) {
    case XERR_HEADER: return "XERR_HEADER";
    case XERR_MEMORY: return "XERR_MEMORY";
    case XERR_CORRUPT: return "XERR_CORRUPT";
    case XERR_UNKNOWN: return "XERR_UNKNOWN";
    case XERR_SEND: return "XERR_SEND";
    case XERR_PROTOCOL: return "XERR_PROTOCOL";
    case XERR_VERSION: return "XERR_VERSION";
    case XERR_SIGNATURE: return "XERR_SIGNATURE";
    case XERR_SAVE_FAILED: return "XERR_SAVE_FAILED";
    case XERR_SAVE_RESTORE_FAILED: return "XERR_SAVE_RESTORE_FAILED";
    case XERR_RECEIVE: return "XERR_RECEIVE";
    case XERR_CONNECT: return "XERR_CONNECT";
    case XERR_CREATE: return "XERR_CREATE";
    case XERR_CLOSE: return "XERR_CLOSE";
    case XERR_ACCEPT: return "XERR_ACCEPT";
    case XERR_CANCELLED: return "XERR_CANCELLED";
    case XERR_LISTEN: return "XERR_LISTEN";
    // 0 has no name, nor have the gaps in the numbering, -9 and -15, so callers must expect null.
    default: return nullptr;
    }
}
