/*
 * Edits the seven text patterns and three match flags of the selector that is current in the
 * filter editor. Loading goes from the selector through the page's members to the controls, and
 * saving goes back the same way, so the steps before and after the DDX calls must keep their
 * order. The page stores no selector pointer of its own but asks the editor for the current one at
 * each exchange.
 */
#include "viewer/FilterTextPage.h"

#include "core/MatchText.h"
#include "core/Selector.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"
#include "platform/qt/QtString.h"
#include "viewer/FilterDlg.h"
#include "viewer/LXListCtrl.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The match flags this page owns: saving keeps exactly these, as checked.
constexpr USHORT kWholeField = static_cast<USHORT>(MATCH_WHOLE_TEXT);
constexpr USHORT kMatchCase = static_cast<USHORT>(MATCH_CASE_SENSITIVE);
constexpr USHORT kFullPath = static_cast<USHORT>(MATCH_FULL_PATH);

// The object name carries the control id: 1060 gives "IDC_1060".
QString ControlName(UINT nID)
{
    return QStringLiteral("IDC_%1").arg(nID);
}

CEdit* MakeEdit(QWidget* pParent, UINT nID)
{
    auto* pEdit = new CEdit(pParent);
    pEdit->setObjectName(ControlName(nID));
    return pEdit;
}

QCheckBox* MakeCheck(QWidget* pParent, UINT nID, const char* pszText)
{
    auto* pBox = new QCheckBox(QString::fromLatin1(pszText), pParent);
    pBox->setObjectName(ControlName(nID));
    return pBox;
}

// The member pointer picks the selector's pattern, so one function serves the seven fields. With
// no selector the text still moves between the edit and the member, and no pattern is touched.
void ExchangePattern(CDataExchange* pDX, CEdit* pEdit, QString& rstrValue, CSelector* pSel, CLXString CSelector::*pPattern)
{
    // Has to come before DDX_Text, which on loading copies the member to the edit; done later, the
    // edit would show the pattern of the selector loaded before.
    if (pSel != nullptr && !pDX->m_bSaveAndValidate)
        rstrValue = ToQString((pSel->*pPattern).View());
    DDX_Text(pDX, pEdit, rstrValue);
    // Has to follow DDX_Text, which on saving fills the member from the edit; done earlier, the
    // selector would get the text of the last exchange.
    if (pSel != nullptr && pDX->m_bSaveAndValidate)
        pSel->*pPattern = CLXString(ToU16String(rstrValue));
}

} // namespace

CFilterTextPage::CFilterTextPage(CFilterDlg* pDlg)
    : CFilterPage(pDlg)
{
    setObjectName(QStringLiteral("IDD_FILTER_TEXT_PAGE"));

    m_pWholeField = MakeCheck(this, IDC_TEXTPAGE_WHOLE_FIELD, "Match &whole field");
    m_pMatchCase = MakeCheck(this, IDC_TEXTPAGE_MATCH_CASE, "Match c&ase");
    m_pFullPath = MakeCheck(this, IDC_TEXTPAGE_FULL_PATH, "Use f&ull path");
    m_pComponent = MakeEdit(this, IDC_TEXTPAGE_COMPONENT);
    m_pContext = MakeEdit(this, IDC_TEXTPAGE_CONTEXT);
    m_pMachine = MakeEdit(this, IDC_TEXTPAGE_MACHINE);
    m_pProcess = MakeEdit(this, IDC_TEXTPAGE_PROCESS);
    m_pModule = MakeEdit(this, IDC_TEXTPAGE_MODULE);
    m_pFile = MakeEdit(this, IDC_TEXTPAGE_FILE);
    m_pMessage = MakeEdit(this, IDC_TEXTPAGE_MESSAGE);

    auto* pLayout = new QVBoxLayout(this);
    auto* pChecks = new QHBoxLayout;
    pChecks->addWidget(m_pWholeField);
    pChecks->addWidget(m_pMatchCase);
    pChecks->addWidget(m_pFullPath);
    pChecks->addStretch(1);
    pLayout->addLayout(pChecks);
    auto* pForm = new QFormLayout;
    // The buddy makes the label's underlined letter move the focus to its edit. The letters on
    // this page differ from one another and leave out G, T and D, which the editor takes first for
    // its tabs.
    const auto addRow = [&](const char* pszLabel, CEdit* pEdit) {
        auto* pLabel = new QLabel(QString::fromLatin1(pszLabel), this);
        pLabel->setBuddy(pEdit);
        pForm->addRow(pLabel, pEdit);
    };
    addRow("Com&ponent:", m_pComponent);
    addRow("Cont&ext:", m_pContext);
    addRow("Mac&hine:", m_pMachine);
    addRow("P&rocess:", m_pProcess);
    addRow("M&odule:", m_pModule);
    addRow("&File:", m_pFile);
    addRow("&Message:", m_pMessage);
    pLayout->addLayout(pForm);
    pLayout->addStretch(1);

    QWidget* apOrder[] = {m_pWholeField, m_pMatchCase, m_pFullPath, m_pComponent, m_pContext,
                          m_pMachine, m_pProcess, m_pModule, m_pFile, m_pMessage};
    for (size_t i = 1; i < std::size(apOrder); ++i)
        setTabOrder(apOrder[i - 1], apOrder[i]);
}

CFilterTextPage::~CFilterTextPage() = default;

void CFilterTextPage::OnInitPage()
{
}

void CFilterTextPage::SetTabFocus()
{
    m_pWholeField->setFocus(Qt::TabFocusReason);
}

CSelector* CFilterTextPage::CurrentSelector() const
{
    return m_pDlg != nullptr ? reinterpret_cast<CSelector*>(m_pDlg->m_list.Current()) : nullptr;
}

void CFilterTextPage::DoDataExchange(CDataExchange* pDX)
{
    CSelector* pSel = CurrentSelector();
    // The members are set before DDX_Check copies them to the boxes. Without a selector they keep
    // their last values, and loading shows those again.
    if (pSel != nullptr && !pDX->m_bSaveAndValidate) {
        m_bMatchCase = (pSel->m_usMatchFlags & kMatchCase) != 0;
        m_bWholeField = (pSel->m_usMatchFlags & kWholeField) != 0;
        m_bFullPath = (pSel->m_usMatchFlags & kFullPath) != 0;
    }
    DDX_Check(pDX, m_pWholeField, m_bWholeField);
    DDX_Check(pDX, m_pMatchCase, m_bMatchCase);
    DDX_Check(pDX, m_pFullPath, m_bFullPath);
    ExchangePattern(pDX, m_pComponent, m_strComponent, pSel, &CSelector::m_lxsComponent);
    ExchangePattern(pDX, m_pContext, m_strContext, pSel, &CSelector::m_lxsContext);
    ExchangePattern(pDX, m_pFile, m_strFile, pSel, &CSelector::m_lxsFile);
    ExchangePattern(pDX, m_pMachine, m_strMachine, pSel, &CSelector::m_lxsMachine);
    ExchangePattern(pDX, m_pMessage, m_strMessage, pSel, &CSelector::m_lxsMessage);
    ExchangePattern(pDX, m_pModule, m_strModule, pSel, &CSelector::m_lxsModule);
    ExchangePattern(pDX, m_pProcess, m_strProcess, pSel, &CSelector::m_lxsProcess);
    // The flags are built from zero and assigned whole: with case and full path checked and whole
    // field clear, the result is kFullPath | kMatchCase, whatever was set before.
    if (pSel != nullptr && pDX->m_bSaveAndValidate) {
        USHORT usFlags = 0;
        if (m_bFullPath)
            usFlags |= kFullPath;
        if (m_bMatchCase)
            usFlags |= kMatchCase;
        if (m_bWholeField)
            usFlags |= kWholeField;
        pSel->m_usMatchFlags = usFlags;
    }
}
