// The import sheet's Configurations page: the source's server configurations, each with its
// description, one checked item each to import.
#pragma once

#include "viewer/ImportPage.h"

class CImportConfigsPage : public CImportPage {
    Q_OBJECT

public:
    explicit CImportConfigsPage(CImportSheet* pSheet);
    ~CImportConfigsPage() override;

protected:
    void FillList() override;
    void CollectChecked() override;
};
