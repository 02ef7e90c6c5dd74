// The import sheet's Connections page: the source's connections, one checked item each to import.
#pragma once

#include "viewer/ImportPage.h"

class CImportConnectionsList;

class CImportConnectionsPage : public CImportPage {
    Q_OBJECT

public:
    explicit CImportConnectionsPage(CImportSheet* pSheet);
    ~CImportConnectionsPage() override;

protected:
    void FillList() override;
    void CollectChecked() override;
};
