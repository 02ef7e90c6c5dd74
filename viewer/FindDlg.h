// The find dialog (dialog 161, "Search for Text") of a query window: the text to search for,
// with the texts searched before in its drop-down list, the fields to search (only those the
// query displays can be ticked), whole field, match case and the direction. It starts from the
// application's find options and history and, ended with one of its three action buttons,
// stores the options and puts the text first in the history; what the action does is the
// caller's (CLXView). The action buttons are enabled only while there is a text and a field
// box is ticked.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"
#include "viewer/FindOptions.h"

#include <QString>

#include <array>

class CComboBox;
class CLXFrame;
class CLXViewerApp;
class QButtonGroup;
class QCheckBox;
class QPushButton;
class QRadioButton;

inline constexpr UINT IDD_FIND = 161;
inline constexpr UINT IDC_FIND_NEXT = 1159;
inline constexpr UINT IDC_FIND_MARK_ALL = 1160;
inline constexpr UINT IDC_FIND_TEXT = 1161;
inline constexpr UINT IDC_FIND_WHOLE_FIELD = 1162;
inline constexpr UINT IDC_FIND_MATCH_CASE = 1163;
inline constexpr UINT IDC_FIND_REGULAR_EXPRESSION = 1164;
inline constexpr UINT IDC_FIND_UP = 1165;
inline constexpr UINT IDC_FIND_DOWN = 1166;
// The field boxes, Component to Process: one id for each field from fieldComponent on.
inline constexpr UINT IDC_FIND_COMPONENT = 1167;
inline constexpr UINT IDC_FIND_PROCESS = 1173;
inline constexpr UINT IDC_FIND_BOOKMARK_ALL = 1214;

class CFindDlg : public CLXDialog {
    Q_OBJECT

public:
    // The direction's values (the radio buttons in order).
    enum { DIRECTION_UP = 0, DIRECTION_DOWN = 1 };

    // The dialog over the query window (its query says which fields can be searched).
    explicit CFindDlg(CLXFrame* pFrame);

    // IDC_FIND_NEXT, IDC_FIND_BOOKMARK_ALL, IDC_FIND_MARK_ALL or IDCANCEL (Close, Esc, and a
    // list or text failure).
    using CLXDialog::DoModal;

    // An action button's handler: validates the fields (no field: box 5052, the dialog stays;
    // no text: box 5002, the dialog ends cancelled), stores the options and the history and
    // ends the dialog with nID. The buttons call it; they are disabled while it would refuse.
    void OnAction(UINT nID);

    // The controls, their ids' names also as object names.
    CComboBox* TextBox() const { return m_pText; }
    // nField from fieldComponent to fieldProcess.
    QCheckBox* FieldBox(int nField) const;
    QCheckBox* WholeFieldBox() const { return m_pWholeField; }
    QCheckBox* MatchCaseBox() const { return m_pMatchCase; }
    QCheckBox* RegularExpressionBox() const { return m_pRegularExpression; }
    QRadioButton* UpButton() const { return m_pUp; }
    QRadioButton* DownButton() const { return m_pDown; }
    QPushButton* FindNextButton() const { return m_pFindNext; }
    QPushButton* BookmarkAllButton() const { return m_pBookmarkAll; }
    QPushButton* MarkAllButton() const { return m_pMarkAll; }
    QPushButton* CloseButton() const { return m_pClose; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnInitDialog() override;
    // Enter is the default button's (Find Next), when it is enabled.
    void OnOK() override;

private:
    static constexpr int kFieldCount = FIND_FIELD_COUNT;

    // The action buttons follow the text and the field boxes.
    void UpdateButtons();
    BOOL IsFieldDisplayed(int nIndex) const;

    CLXFrame* m_pFrame;
    CLXViewerApp* m_pApp;
    std::array<BOOL, kFieldCount> m_abFields{};
    BOOL m_bWholeField = FALSE;
    BOOL m_bMatchCase = FALSE;
    BOOL m_bRegularExpression = FALSE;
    int m_nDirection = DIRECTION_DOWN;
    QString m_strText;

    CComboBox* m_pText = nullptr;
    std::array<QCheckBox*, kFieldCount> m_apFields{};
    QCheckBox* m_pWholeField = nullptr;
    QCheckBox* m_pMatchCase = nullptr;
    QCheckBox* m_pRegularExpression = nullptr;
    QButtonGroup* m_pDirection = nullptr;
    QRadioButton* m_pUp = nullptr;
    QRadioButton* m_pDown = nullptr;
    QPushButton* m_pFindNext = nullptr;
    QPushButton* m_pBookmarkAll = nullptr;
    QPushButton* m_pMarkAll = nullptr;
    QPushButton* m_pClose = nullptr;
};
