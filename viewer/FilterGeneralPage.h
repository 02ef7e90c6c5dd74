// The General page of the filter editor (dialog 203): the current selector's name, the
// message types that pass (one checked row per type) and the process and thread ids it
// requires (hexadecimal; empty = any).
//
// Saving checks, in this order, the types (always stored), the name (5028 empty, 5027 taken
// by another row's selector, case-sensitive; a new name renames the row), the process id and
// the thread id (5041 for a text that is not a hexadecimal number below 0xFFFFFFFF; parsed in
// 64 bits, blanks before it, a sign and "0x" allowed); both ids are shown again as stored. A
// failing step leaves the steps before it stored.
#pragma once

#include "platform/base/WinTypes.h"
#include "viewer/FilterPage.h"

#include <QString>

class CEdit;
class CLXListCtrl;
class QLabel;

inline constexpr UINT IDD_FILTER_GENERAL = 203;
inline constexpr UINT IDC_FILTER_GENERAL_TYPES = 1583;
inline constexpr UINT IDC_FILTER_GENERAL_NAME = 1021;
inline constexpr UINT IDC_FILTER_GENERAL_PID = 1091;
inline constexpr UINT IDC_FILTER_GENERAL_TID = 1092;

// The number of message-type rows and the type bit of each (a bit in a selector's
// excluded-type mask keeps that type out).
inline constexpr int FILTER_TYPE_ROWS = 32;
ULONG FilterTypeBit(int iRow);

// The rule of the id fields: empty text is any (SELECTOR_ANY_ID, TRUE). Otherwise a number in
// base 16 with blanks before it, an optional sign and an optional "0x", and nothing after it;
// FALSE (the id any) for anything else, for 0xFFFFFFFF and for a value beyond 32 bits.
BOOL ParseSelectorId(const QString& strText, ULONG& rulId);
// "0x%X" of an id, empty for any.
QString FormatSelectorId(ULONG ulId);

class CFilterGeneralPage : public CFilterPage {
    Q_OBJECT

public:
    explicit CFilterGeneralPage(CFilterDlg* pDlg);
    ~CFilterGeneralPage() override;

    void OnInitPage() override;
    // The name edit, its whole text selected.
    void SetTabFocus() override;

    CLXListCtrl& TypesList() { return *m_pListTypes; }
    CEdit* NameEdit() const { return m_pName; }
    CEdit* PIDEdit() const { return m_pPID; }
    CEdit* TIDEdit() const { return m_pTID; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void ExchangeTypes(CDataExchange* pDX);
    void ValidateName(CDataExchange* pDX);
    void ExchangeId(CDataExchange* pDX, CEdit* pEdit, QString& rstrText, ULONG& rulId);

    CLXListCtrl* m_pListTypes;
    CEdit* m_pName;
    QString m_strName;
    QString m_strPID;
    QString m_strTID;
    CEdit* m_pPID;
    CEdit* m_pTID;
};
