/*
 * Gives a transfer-layer code its exception text and a function that throws it.
 */
#include "core/XException.h"

const char* CXException::what() const noexcept
{
    const char* pszName = XErrorName(m_lCode);
    return pszName ? pszName : "transfer error";
}

void ThrowXError(LONG lCode)
{
    throw CXException(lCode);
}
