// The assertion hook: a failed check is reported to AssertFailed, which does nothing, and the
// code after it goes on. The tested expression is always evaluated.
#pragma once

void AssertFailed(const char* pszFile, int iLine, const char* pszExpression);

#define LXASSERT(expr) ((expr) ? (void)0 : AssertFailed(__FILE__, __LINE__, #expr))
