// The base of the import sheet's pages: one list of what the source holds, filled when the
// page is first shown and collected into the sheet's import list whenever the page is left
// (another page, OK). A page that was never shown collects nothing. A list that cannot be
// filled ends the sheet as cancelled after box 5002.
#pragma once

#include "platform/qt/PropertyPage.h"

class CImportSheet;
class CLXListCtrl;

class CImportPage : public CPropertyPage {
    Q_OBJECT

public:
    // pList: the page's list (a child of the page), laid out by the base.
    CImportPage(const QString& strTitle, CImportSheet* pSheet, CLXListCtrl* pList);
    ~CImportPage() override;

    CLXListCtrl* GetList() const { return m_pList; }

    CImportSheet* m_pSheet;

protected:
    // Fills the list from the sheet's source list; a failure is thrown.
    virtual void FillList() = 0;
    // Refills the sheet's import list from the checked items.
    virtual void CollectChecked() = 0;
    // Adds one unchecked item of text strText standing for pObject; a failure is thrown.
    void AddObjectItem(const QString& strText, const void* pObject);

    void OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CLXListCtrl* m_pList;
};
