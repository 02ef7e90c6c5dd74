// The import sheet's Selectors page: the source's selectors, one checked item each to import.
#pragma once

#include "viewer/ImportPage.h"

class CImportSelectorsList;

class CImportSelectorsPage : public CImportPage {
    Q_OBJECT

public:
    explicit CImportSelectorsPage(CImportSheet* pSheet);
    ~CImportSelectorsPage() override;

protected:
    void FillList() override;
    void CollectChecked() override;
};
