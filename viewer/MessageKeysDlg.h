// The message-key dialog (dialog 175, "Add / Remove Message Keys"): edits the workspace's
// message keys (the texts a server compares with each message's key) and one description per
// key. The list shows the keys sorted by text with their descriptions; several rows can be
// selected. "Add" (enabled while the key field holds text) lists the key and the description
// as typed, even when the key is listed already, and empties both fields; "Delete" (enabled
// while a row is selected, also right after a delete) deletes the selected rows.
//
// OK compares the listed (key, description) pairs with the workspace's as multisets: an order
// of its own is no change, a second row of a key listed twice is. Without a change nothing is
// stored and the workspace stays unmodified. Otherwise every key that is no longer listed at
// all is first removed from the key lists of the message handlers of every configuration of
// the workspace, then the workspace takes the listed keys and descriptions in list order and
// is marked modified. Cancel changes nothing. UI thread only.
#pragma once

#include "core/LXArray.h"
#include "platform/base/WinTypes.h"
#include "platform/qt/LXDialog.h"
#include "platform/qt/ListCtrl.h"

#include <QString>

class CEdit;
class CLXDoc;
class QPushButton;

inline constexpr UINT IDD_MESSAGE_KEYS = 175;
inline constexpr UINT IDC_KEYS_DELETE = 1032;
inline constexpr UINT IDC_KEYS_ADD = 1042;
inline constexpr UINT IDC_KEYS_LIST = 1247;
inline constexpr UINT IDC_KEYS_KEY = 1280;
inline constexpr UINT IDC_KEYS_DESCRIPTION = 1281;
// The room left beside the description column, in pixels.
inline constexpr int LX_KEYS_COLUMN_MARGIN = 8;

class CMessageKeysDlg : public CLXDialog {
    Q_OBJECT

public:
    // The dialog over pParent for the workspace pWorkspace; nullptr: the application's open
    // workspace.
    explicit CMessageKeysDlg(QWidget* pParent = nullptr, CLXDoc* pWorkspace = nullptr);

    using CLXDialog::DoModal;

    // Removes every key of the workspace that m_alxsNewKeys lacks from the key list of every
    // message handler of the workspace's configurations (forwarders have none).
    void RemoveDeletedKeys(CLXDoc* pDoc) const;
    // TRUE when the two lists of (key, description) pairs hold the same pairs equally often,
    // in whatever order.
    static BOOL SamePairs(const CLXStringArray& alxsKeys1, const CLXStringArray& alxsDesc1,
                          const CLXStringArray& alxsKeys2, const CLXStringArray& alxsDesc2);

    CEdit* KeyEdit() const { return m_pKey; }
    CEdit* DescriptionEdit() const { return m_pDescription; }
    QPushButton* AddButton() const { return m_pAdd; }
    QPushButton* DeleteButton() const { return m_pDelete; }
    QPushButton* OkButton() const { return m_pOk; }
    QPushButton* CancelButton() const { return m_pCancel; }

    // The keys and descriptions listed, in list order, as the last saving exchange found them.
    CLXStringArray m_alxsNewKeys;
    CLXStringArray m_alxsNewDesc;
    CEdit* m_pDescription = nullptr;
    CEdit* m_pKey = nullptr;
    QPushButton* m_pDelete = nullptr;
    QPushButton* m_pAdd = nullptr;
    CListCtrl m_list;
    QString m_strAustralian;
    QString m_strDescription;

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

private:
    void OnAdd();
    void OnDelete();
    void OnChangeKey();
    void OnItemChangedList(const NMLISTVIEW& nm);
    // Delete is enabled exactly while a row is selected; the focus leaves it when it goes off.
    void UpdateDeleteButton();

    CLXDoc* m_pWorkspace;
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pCancel = nullptr;
};
