/*
 * Edits a workspace's list of message keys and their descriptions, and changes the workspace on OK
 * alone. OnInitDialog copies the pairs into the list control, which is the working copy that OnAdd
 * and OnDelete change. UpdateData(TRUE) runs DoDataExchange, which gathers the rows into two
 * parallel arrays. OnOK compares these with the workspace's pairs and, if they differ, first takes
 * deleted keys out of the message handlers, then stores the new arrays and marks the workspace
 * modified.
 */
#include "viewer/MessageKeysDlg.h"

#include "core/MessageHandlerConfig.h"
#include "core/ServerConfig.h"
#include "platform/base/StringResource.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/QtString.h"
#include "platform/qt/WinApp.h"
#include "viewer/LXDoc.h"
#include "viewer/LXViewerApp.h"
#include "viewer/PreferencesStrings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr const char* kTitle = "Add / Remove Message Keys";
constexpr const char* kKey = "Message &Key:";
constexpr const char* kDescription = "D&escription:";
constexpr const char* kAdd = "&Add";
constexpr const char* kDelete = "&Delete";
// The list's height in rows of text, as the dialog opens.
constexpr int kListRows = 10;

// The workspace used when the caller of the constructor gives none. It is nullptr when the
// application object is not a CLXViewerApp; the dialog then opens with an empty list and OK stores
// nothing.
CLXDoc* OpenWorkspace()
{
    const auto* pApp = dynamic_cast<const CLXViewerApp*>(AfxGetApp());
    return pApp != nullptr ? pApp->GetDocument() : nullptr;
}

QString LoadText(UINT nID)
{
    return ToQString(LoadStringText(nID));
}

bool HasKey(const CLXStringArray& alxs, const CLXString& lxs)
{
    for (ULONG i = 0; i < alxs.GetSize(); i++) {
        if (alxs[i] == lxs)
            return true;
    }
    return false;
}

} // namespace

// The list is a member and also a child widget of the dialog. Members are destroyed before the
// QWidget base deletes its children, so the list has left the parent by then and is not deleted
// twice.
CMessageKeysDlg::CMessageKeysDlg(QWidget* pParent, CLXDoc* pWorkspace)
    : CLXDialog(pParent)
    , m_list(this, LVS_REPORT | LVS_SHOWSELALWAYS | LVS_SORTASCENDING | LVS_NOSORTHEADER)
    , m_pWorkspace(pWorkspace != nullptr ? pWorkspace : OpenWorkspace())
{
    RegisterPreferencesStrings();
    setObjectName(QStringLiteral("IDD_MESSAGE_KEYS"));
    setWindowTitle(QString::fromLatin1(kTitle));

    auto* pKeyLabel = new QLabel(QString::fromLatin1(kKey), this);
    m_pKey = new CEdit(this);
    m_pKey->setObjectName(QStringLiteral("IDC_KEYS_KEY"));
    pKeyLabel->setBuddy(m_pKey);
    auto* pDescLabel = new QLabel(QString::fromLatin1(kDescription), this);
    m_pDescription = new CEdit(this);
    m_pDescription->setObjectName(QStringLiteral("IDC_KEYS_DESCRIPTION"));
    pDescLabel->setBuddy(m_pDescription);
    m_list.setObjectName(QStringLiteral("IDC_KEYS_LIST"));
    m_list.SetDlgCtrlID(IDC_KEYS_LIST);
    m_list.setMinimumHeight(fontMetrics().height() * kListRows);
    m_pAdd = new QPushButton(QString::fromLatin1(kAdd), this);
    m_pAdd->setObjectName(QStringLiteral("IDC_KEYS_ADD"));
    // Without this, Add and Delete would become the default button while they have the focus, and
    // Enter would press them.
    m_pAdd->setAutoDefault(false);
    m_pDelete = new QPushButton(QString::fromLatin1(kDelete), this);
    m_pDelete->setObjectName(QStringLiteral("IDC_KEYS_DELETE"));
    m_pDelete->setAutoDefault(false);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Vertical, this);
    m_pOk = pButtons->button(QDialogButtonBox::Ok);
    m_pOk->setObjectName(QStringLiteral("IDOK"));
    m_pCancel = pButtons->button(QDialogButtonBox::Cancel);
    m_pCancel->setObjectName(QStringLiteral("IDCANCEL"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &CMessageKeysDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CMessageKeysDlg::reject);
    connect(m_pAdd, &QPushButton::clicked, this, &CMessageKeysDlg::OnAdd);
    connect(m_pDelete, &QPushButton::clicked, this, &CMessageKeysDlg::OnDelete);
    connect(m_pKey, &QLineEdit::textChanged, this, &CMessageKeysDlg::OnChangeKey);
    connect(&m_list, &CListCtrl::ItemChanged, this, &CMessageKeysDlg::OnItemChangedList);

    // The two fields stand over the list's two columns, the key's the narrower.
    auto* pFields = new QGridLayout;
    pFields->addWidget(pKeyLabel, 0, 0);
    pFields->addWidget(pDescLabel, 0, 1);
    pFields->addWidget(m_pKey, 1, 0);
    pFields->addWidget(m_pDescription, 1, 1);
    pFields->setColumnStretch(0, 1);
    pFields->setColumnStretch(1, 2);
    auto* pLeft = new QVBoxLayout;
    pLeft->addLayout(pFields);
    pLeft->addWidget(&m_list, 1);
    auto* pRight = new QVBoxLayout;
    pRight->addWidget(pButtons);
    pRight->addSpacing(fontMetrics().height());
    pRight->addWidget(m_pAdd);
    pRight->addWidget(m_pDelete);
    pRight->addStretch();
    auto* pLayout = new QHBoxLayout(this);
    pLayout->addLayout(pLeft, 1);
    pLayout->addLayout(pRight);

    QWidget* apOrder[] = {m_pKey, m_pDescription, m_pAdd, &m_list, m_pDelete, m_pOk, m_pCancel};
    for (size_t i = 1; i < std::size(apOrder); i++)
        setTabOrder(apOrder[i - 1], apOrder[i]);
}

void CMessageKeysDlg::OnInitDialog()
{
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    // The columns follow the fields above them: the layout gives their places now.
    resize(sizeHint());
    if (layout() != nullptr)
        layout()->activate();
    // The distance between the left edges of the two fields, so the gap between them counts as
    // part of the key column: edges at 100 and 240 give a width of 140. Before the layout is
    // activated these positions would not be final.
    const int cxKey = m_pDescription->mapToGlobal(QPoint(0, 0)).x() - m_pKey->mapToGlobal(QPoint(0, 0)).x();
    const int cxScrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &m_list);
    m_list.InsertColumn(0, LoadText(IDS_ST_AUSTRALIAN), LVCFMT_LEFT, cxKey);
    m_list.InsertColumn(1, LoadText(IDS_ST_DESCRIPTION), LVCFMT_LEFT,
                        std::max(0, m_list.width() - cxScrollBar - cxKey - LX_KEYS_COLUMN_MARGIN));
    if (m_pWorkspace != nullptr) {
        const CLXStringArray& alxsKeys = m_pWorkspace->m_alxsKeys;
        const CLXStringArray& alxsDesc = m_pWorkspace->m_alxsDescriptions;
        for (ULONG i = 0; i < alxsKeys.GetSize(); i++) {
            // The list sorts its rows, so a new row may land elsewhere than at the end; the
            // description must go to the row that InsertItem returns. A key without a matching
            // description keeps an empty second column.
            const int nItem = m_list.InsertItem(m_list.GetItemCount(), ToQString(alxsKeys[i].View()));
            if (nItem >= 0 && i < alxsDesc.GetSize())
                m_list.SetItemText(nItem, 1, ToQString(alxsDesc[i].View()));
        }
    }
    m_list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    CLXDialog::OnInitDialog();
    m_pAdd->setEnabled(false);
    m_pDelete->setEnabled(false);
    m_pKey->setFocus();
}

void CMessageKeysDlg::DoDataExchange(CDataExchange* pDX)
{
    CLXDialog::DoDataExchange(pDX);
    DDX_Text(pDX, m_pDescription, m_strDescription);
    DDX_Text(pDX, m_pKey, m_strAustralian);
    // Both arrays are rebuilt from the rows in one pass, which keeps key and description at the
    // same index. OnAdd comes through here before its row is inserted, so the arrays lack that row
    // until OnOK gathers them again. Text typed into the fields but not added does not get into
    // them.
    if (pDX->m_bSaveAndValidate) {
        m_alxsNewKeys.RemoveAll();
        m_alxsNewDesc.RemoveAll();
        for (int i = 0; i < m_list.GetItemCount(); i++) {
            m_alxsNewKeys.Add(CLXString(ToU16String(m_list.GetItemText(i, 0))));
            m_alxsNewDesc.Add(CLXString(ToU16String(m_list.GetItemText(i, 1))));
        }
    }
}

void CMessageKeysDlg::OnChangeKey()
{
    m_pAdd->setEnabled(!m_pKey->text().isEmpty());
}

void CMessageKeysDlg::OnAdd()
{
    if (!UpdateData(TRUE))
        return;
    const int nItem = m_list.InsertItem(m_list.GetItemCount(), m_strAustralian);
    if (nItem >= 0)
        m_list.SetItemText(nItem, 1, m_strDescription);
    m_list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    m_strAustralian.clear();
    m_strDescription.clear();
    // Writes the two cleared strings back to the fields, ready for the next pair.
    UpdateData(FALSE);
    // The focus leaves Add, which the click may have given it, before the button is disabled.
    m_pKey->setFocus();
    m_pAdd->setEnabled(false);
}

void CMessageKeysDlg::OnDelete()
{
    // From the last selected row up, so that the rows still to go keep their indexes.
    std::vector<int> anSelected;
    for (int nItem = m_list.GetNextItem(-1, LVNI_SELECTED); nItem >= 0; nItem = m_list.GetNextItem(nItem, LVNI_SELECTED))
        anSelected.push_back(nItem);
    // With rows 1 and 3 selected, row 3 goes first and then row 1; the other way round, old row 3
    // would have become row 2 and the wrong row would go.
    for (auto it = anSelected.rbegin(); it != anSelected.rend(); ++it)
        m_list.DeleteItem(*it);
    m_list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    // A deleted row reports no change of its state: Delete follows the selection all the same.
    UpdateDeleteButton();
}

void CMessageKeysDlg::OnItemChangedList(const NMLISTVIEW& /*nm*/)
{
    UpdateDeleteButton();
}

void CMessageKeysDlg::UpdateDeleteButton()
{
    const bool bSelected = m_list.GetSelectedCount() > 0;
    if (!bSelected && m_pDelete->hasFocus())
        m_pKey->setFocus();
    m_pDelete->setEnabled(bSelected);
}

// Compares the pairs without regard to order, since the list's sorting alone must not count as a
// change. Keys b, a with descriptions 2, 1 match a, b with 1, 2, but not a, b with 2, 1. A missing
// description counts as empty, and a repeated pair must occur equally often on both sides. The
// sorted views point into the arrays' strings, which stay untouched during the call.
BOOL CMessageKeysDlg::SamePairs(const CLXStringArray& alxsKeys1, const CLXStringArray& alxsDesc1,
                                const CLXStringArray& alxsKeys2, const CLXStringArray& alxsDesc2)
{
    if (alxsKeys1.GetSize() != alxsKeys2.GetSize())
        return FALSE;
    using PAIR = std::pair<std::u16string_view, std::u16string_view>;
    const auto pairs = [](const CLXStringArray& alxsKeys, const CLXStringArray& alxsDesc) {
        std::vector<PAIR> v;
        v.reserve(alxsKeys.GetSize());
        for (ULONG i = 0; i < alxsKeys.GetSize(); i++)
            v.emplace_back(alxsKeys[i].View(), i < alxsDesc.GetSize() ? alxsDesc[i].View() : std::u16string_view());
        std::sort(v.begin(), v.end());
        return v;
    };
    return pairs(alxsKeys1, alxsDesc1) == pairs(alxsKeys2, alxsDesc2) ? TRUE : FALSE;
}

// Takes each workspace key that is no longer in m_alxsNewKeys out of the handlers of the
// workspace's configurations. It needs the new keys gathered by UpdateData(TRUE) and the
// workspace's old keys still in place, so OnOK calls it before it overwrites them.
void CMessageKeysDlg::RemoveDeletedKeys(CLXDoc* pDoc) const
{
    if (pDoc == nullptr)
        return;
    for (ULONG k = 0; k < pDoc->m_alxsKeys.GetSize(); k++) {
        const CLXString& lxsKey = pDoc->m_alxsKeys[k];
        if (HasKey(m_alxsNewKeys, lxsKey))
            continue;
        for (ULONG c = 0; c < pDoc->m_aConfigs.GetSize(); c++) {
            CServerConfig* pConfig = pDoc->m_aConfigs[c];
            for (ULONG h = 0; h < pConfig->m_apHandlers.GetSize(); h++) {
                CLXStringArray& alxsHandlerKeys = pConfig->m_apHandlers[h]->m_alxsKeys;
                // Runs from the end down, so a removal does not shift entries still to be checked,
                // and equal entries go too. The test precedes the decrement: size 3 visits 2, 1,
                // 0, and size 0 visits nothing.
                for (ULONG i = alxsHandlerKeys.GetSize(); i-- > 0;) {
                    if (alxsHandlerKeys[i] == lxsKey)
                        alxsHandlerKeys.RemoveAt(i);
                }
            }
        }
    }
}

void CMessageKeysDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Unchanged pairs leave the workspace and its modified flag alone; the dialog still ends with
    // IDOK.
    if (m_pWorkspace != nullptr &&
        !SamePairs(m_alxsNewKeys, m_alxsNewDesc, m_pWorkspace->m_alxsKeys, m_pWorkspace->m_alxsDescriptions)) {
        RemoveDeletedKeys(m_pWorkspace);
        m_pWorkspace->m_alxsKeys = m_alxsNewKeys;
        m_pWorkspace->m_alxsDescriptions = m_alxsNewDesc;
        m_pWorkspace->SetModifiedFlag(TRUE);
    }
    EndDialog(IDOK);
}
