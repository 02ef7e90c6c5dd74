// The rule that names a query of a workspace: a name must not be empty, and a name other than
// the query's present one must not be the name of any query of the workspace. Names are
// compared exactly, case included, so "query 1" and "Query 1" are two names. The texts of the
// two refusals (5028, 5027) are numbered boxes; RegisterQueryNameStrings adds them to the
// string table once (later calls do nothing).
#pragma once

#include "platform/base/WinTypes.h"

#include <QString>

class CLXDoc;

inline constexpr UINT IDP_OBJECT_NAME_NOT_UNIQUE = 5027;
inline constexpr UINT IDP_OBJECT_NAME_REQUIRED = 5028;

void RegisterQueryNameStrings() noexcept;

// TRUE when strName differs from strPresent and some query of pWorkspace has that name
// (exact comparison). No workspace: FALSE.
BOOL IsQueryNameTaken(const CLXDoc* pWorkspace, const QString& strName, const QString& strPresent);

// The workspace of the main window's active query window; nullptr when there is none.
CLXDoc* GetActiveWorkspace();
