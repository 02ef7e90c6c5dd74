/*
 * Asks for a row number and checks it against a fixed range and the message count of the query
 * window. The constructor builds the field and buttons, OnInitDialog prepares the field for
 * typing, and DoDataExchange carries m_nLine to the field and back. The checks run in order from
 * text to number, number to range, range to window, so each one works on a value the earlier ones
 * accepted.
 */
#include "viewer/GoToDlg.h"

#include "platform/qt/DataExchange.h"
#include "platform/qt/MessageBoxCodes.h"
#include "platform/qt/MessageBoxService.h"
#include "viewer/LXFrame.h"
#include "viewer/PreferencesStrings.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

constexpr const char* kTitle = "Go To";
constexpr const char* kLineNumber = "&Line number:";
// Digits only, as the field's style asks; an empty field is left to the exchange's refusal.
constexpr const char* kDigits = "[0-9]*";

} // namespace

CGoToDlg::CGoToDlg(CLXFrame* pFrame, ULONG nLine)
    : CLXDialog(pFrame)
    , m_pFrame(pFrame)
    , m_nLine(nLine == 0 ? 1 : nLine)
{
    RegisterPreferencesStrings();
    setObjectName(QStringLiteral("IDD_GOTO"));
    setWindowTitle(QString::fromLatin1(kTitle));

    auto* pLabel = new QLabel(QString::fromLatin1(kLineNumber), this);
    m_pLine = new QLineEdit(this);
    m_pLine->setObjectName(QStringLiteral("IDC_GOTO_LINE"));
    // Letters, signs and blanks are stopped while typing. The pattern also matches an empty text,
    // so the field can be cleared before a new number is entered.
    m_pLine->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kDigits)), m_pLine));
    // The buddy makes Alt+L, from the label's "&L", move the focus to the field.
    pLabel->setBuddy(m_pLine);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_pOk = pButtons->button(QDialogButtonBox::Ok);
    m_pOk->setObjectName(QStringLiteral("IDOK"));
    m_pCancel = pButtons->button(QDialogButtonBox::Cancel);
    m_pCancel->setObjectName(QStringLiteral("IDCANCEL"));
    connect(pButtons, &QDialogButtonBox::accepted, this, &CGoToDlg::accept);
    connect(pButtons, &QDialogButtonBox::rejected, this, &CGoToDlg::reject);

    auto* pField = new QHBoxLayout;
    pField->addWidget(pLabel);
    pField->addWidget(m_pLine, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pField);
    pLayout->addWidget(pButtons);
    pLayout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(m_pLine, m_pOk);
    setTabOrder(m_pOk, m_pCancel);
}

void CGoToDlg::OnInitDialog()
{
    // The base goes first: its loading exchange puts the number into the field, so that selectAll
    // has a text to select and the first digit typed replaces it.
    CLXDialog::OnInitDialog();
    m_pLine->setFocus();
    m_pLine->selectAll();
}

void CGoToDlg::DoDataExchange(CDataExchange* pDX)
{
    CLXDialog::DoDataExchange(pDX);
    DDX_Text(pDX, m_pLine, m_nLine);
    DDV_MinMaxUInt(pDX, m_nLine, 1, LX_GOTO_MAX_LINE);
    // Only a save compares with the window. With 10 messages, 10 passes and 11 gets the box; with
    // none, even 1 is refused. Without a frame the test is skipped.
    if (pDX->m_bSaveAndValidate && m_pFrame != nullptr && m_nLine > m_pFrame->m_aplm.GetSize()) {
        AfxMessageBox(IDP_NO_SUCH_ITEM, MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}
