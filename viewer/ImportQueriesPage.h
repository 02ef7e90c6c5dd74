// The import sheet's Queries page: the source's queries, one checked item each to import.
#pragma once

#include "viewer/ImportPage.h"

class CImportQueriesList;

class CImportQueriesPage : public CImportPage {
    Q_OBJECT

public:
    explicit CImportQueriesPage(CImportSheet* pSheet);
    ~CImportQueriesPage() override;

protected:
    void FillList() override;
    void CollectChecked() override;
};
