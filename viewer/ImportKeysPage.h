// The import sheet's Message Keys page: the source's keys with their descriptions; a key the
// open workspace already has is shown checked and greyed and cannot be checked for import.
#pragma once

#include "viewer/ImportPage.h"

class CImportKeysPage : public CImportPage {
    Q_OBJECT

public:
    explicit CImportKeysPage(CImportSheet* pSheet);
    ~CImportKeysPage() override;

protected:
    void FillList() override;
    void CollectChecked() override;
};
