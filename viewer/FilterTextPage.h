// The Text Fields page of the filter editor (dialog 204): the seven text patterns of the
// current selector and how they are compared (whole field, case, full path). The page reaches
// the selector through its editor (m_pDlg->m_list.Current()); without a current selector the
// controls exchange with the members alone.
//
// Loading shows the patterns and the three match flags; saving stores every pattern as typed
// (as an interned string) and the match flags as exactly the three boxes say, every other bit
// cleared. Nothing is validated: the page never refuses its fields.
#pragma once

#include "platform/base/WinTypes.h"
#include "viewer/FilterPage.h"

#include <QString>

class CEdit;
class CSelector;
class QCheckBox;

inline constexpr UINT IDD_FILTER_TEXT_PAGE = 204;
inline constexpr UINT IDC_TEXTPAGE_WHOLE_FIELD = 1060;
inline constexpr UINT IDC_TEXTPAGE_MATCH_CASE = 1061;
inline constexpr UINT IDC_TEXTPAGE_FULL_PATH = 1062;
inline constexpr UINT IDC_TEXTPAGE_COMPONENT = 1178;
inline constexpr UINT IDC_TEXTPAGE_CONTEXT = 1183;
inline constexpr UINT IDC_TEXTPAGE_MACHINE = 1186;
inline constexpr UINT IDC_TEXTPAGE_PROCESS = 1184;
inline constexpr UINT IDC_TEXTPAGE_MODULE = 1185;
inline constexpr UINT IDC_TEXTPAGE_FILE = 1181;
inline constexpr UINT IDC_TEXTPAGE_MESSAGE = 1002;

class CFilterTextPage : public CFilterPage {
    Q_OBJECT

public:
    explicit CFilterTextPage(CFilterDlg* pDlg);
    ~CFilterTextPage() override;

    // Once, after the editor made the pages; nothing to set up here.
    void OnInitPage() override;
    // The tab has been chosen: the focus goes to "Match whole field".
    void SetTabFocus() override;

    using CFilterPage::UpdateData;

    QCheckBox* WholeFieldBox() const { return m_pWholeField; }
    QCheckBox* MatchCaseBox() const { return m_pMatchCase; }
    QCheckBox* FullPathBox() const { return m_pFullPath; }
    CEdit* ComponentEdit() const { return m_pComponent; }
    CEdit* ContextEdit() const { return m_pContext; }
    CEdit* MachineEdit() const { return m_pMachine; }
    CEdit* ProcessEdit() const { return m_pProcess; }
    CEdit* ModuleEdit() const { return m_pModule; }
    CEdit* FileEdit() const { return m_pFile; }
    CEdit* MessageEdit() const { return m_pMessage; }

    QCheckBox* m_pWholeField;
    BOOL m_bMatchCase = FALSE;
    BOOL m_bFullPath = FALSE;
    BOOL m_bWholeField = FALSE;
    QString m_strComponent;
    QString m_strContext;
    QString m_strFile;
    QString m_strMachine;
    QString m_strMessage;
    QString m_strModule;
    QString m_strProcess;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    // The editor's current selector (m_pDlg->m_list.Current()), nullptr when none.
    CSelector* CurrentSelector() const;

    QCheckBox* m_pMatchCase;
    QCheckBox* m_pFullPath;
    CEdit* m_pComponent;
    CEdit* m_pContext;
    CEdit* m_pMachine;
    CEdit* m_pProcess;
    CEdit* m_pModule;
    CEdit* m_pFile;
    CEdit* m_pMessage;
};
