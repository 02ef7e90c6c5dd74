// The exception that carries a transfer-layer error code (XErrors.h). Stream readers throw it
// with XERR_CORRUPT when a record runs past the end of its body; the viewer's record-file front
// (CXFile) throws it with the code of every failed check.
#pragma once

#include "core/XErrors.h"

#include <exception>

class CXException : public std::exception {
public:
    explicit CXException(LONG lCode) noexcept : m_lCode(lCode) {}
    LONG GetCode() const noexcept { return m_lCode; }
    const char* what() const noexcept override;

private:
    LONG m_lCode;
};

[[noreturn]] void ThrowXError(LONG lCode);
