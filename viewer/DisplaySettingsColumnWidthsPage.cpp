/*
 * Builds a grid of width edits from a table of rows and moves the widths through three stages: the
 * stored widths, the integers of the data exchange and the texts in the edits. Opening the page
 * copies them outward. Leaving it validates the edits and only then copies the integers back. The
 * arrays are indexed by field id, while the table alone sets the order on screen and of the Tab
 * key.
 */
#include "viewer/DisplaySettingsColumnWidthsPage.h"

#include "platform/qt/ControlCodes.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/SpinButtonCtrl.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// The page's rows, in the order shown (two columns of seven).
struct WIDTHROW {
    int nField;
    const char* pszLabel;
};
constexpr WIDTHROW kRows[] = {
    {fieldType, "Typ&e:"},           {fieldLine, "Li&ne:"},         {fieldPID, "&PID:"},
    {fieldTID, "TI&D:"},             {fieldLocalTime, "&Local time:"}, {fieldSourceTime, "&Source time:"},
    {fieldGMT, "&GMT:"},             {fieldComponent, "&Component:"}, {fieldContext, "Conte&xt:"},
    {fieldMachine, "Mac&hine:"},     {fieldProcess, "P&rocess:"},   {fieldModule, "Mod&ule:"},
    {fieldFile, "&File:"},           {fieldMessage, "&Message:"},
};
// This catches a field added without a row, but not one listed twice, which would leave another
// field's edit pointer null.
static_assert(std::size(kRows) == FIELD_COUNT);
constexpr int kRowsPerColumn = 7;
constexpr DWORD kSpinStyle = UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;

} // namespace

const std::array<USHORT, FIELD_COUNT> CColumnWidthsPage::DEFAULT_WIDTHS = [] {
    // The array starts at zero, so a new field needs its own line here: 0 lies below MIN_WIDTH.
    std::array<USHORT, FIELD_COUNT> aw{};
    aw[fieldType] = 60;
    aw[fieldLine] = 60;
    aw[fieldPID] = 60;
    aw[fieldTID] = 60;
    aw[fieldLocalTime] = 135;
    aw[fieldSourceTime] = 135;
    aw[fieldGMT] = 135;
    aw[fieldComponent] = 90;
    aw[fieldContext] = 70;
    aw[fieldMachine] = 75;
    aw[fieldProcess] = 75;
    aw[fieldModule] = 70;
    aw[fieldFile] = 60;
    aw[fieldMessage] = 175;
    return aw;
}();

CColumnWidthsPage::CColumnWidthsPage(CDisplaySettingsSheet* pSheet)
    : CPropertyPage(QStringLiteral("Column &Widths"))
    , m_pSheet(pSheet)
{
    setObjectName(QStringLiteral("IDD_COLUMN_WIDTHS"));
    auto* pGrid = new QGridLayout(this);
    // The pattern keeps out signs and letters but lets an empty text or a number out of range
    // through; the data exchange checks the range.
    const QRegularExpression digits(QStringLiteral("[0-9]*"));
    QWidget* pPrevious = nullptr;
    for (size_t r = 0; r < std::size(kRows); r++) {
        const size_t nField = static_cast<size_t>(kRows[r].nField);
        auto* pLabel = new QLabel(QString::fromLatin1(kRows[r].pszLabel), this);
        auto* pEdit = new QLineEdit(this);
        pEdit->setValidator(new QRegularExpressionValidator(digits, pEdit));
        pEdit->setAlignment(Qt::AlignRight);
        // The arrows sit inside the edit (they are its child): the edit keeps room for them.
        pEdit->setMinimumWidth(pEdit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 40);
        // UDS_AUTOBUDDY pairs the arrows with the control created just before them, so the edit
        // must come directly before this line.
        auto* pSpin = new CSpinButtonCtrl(this, kSpinStyle);
        pLabel->setBuddy(pEdit);
        m_apEdit[nField] = pEdit;
        m_apSpin[nField] = pSpin;
        // Each column of rows takes two grid columns, label and edit: r = 9 gives row 2, with the
        // label in column 2 and the edit in column 3.
        const int nRow = static_cast<int>(r) % kRowsPerColumn;
        const int nColumn = static_cast<int>(r) / kRowsPerColumn * 2;
        pGrid->addWidget(pLabel, nRow, nColumn);
        pGrid->addWidget(pEdit, nRow, nColumn + 1);
        if (pPrevious != nullptr)
            setTabOrder(pPrevious, pEdit);
        pPrevious = pEdit;
    }
    m_pDefaults = new QPushButton(QStringLiteral("Def&aults"), this);
    m_pDefaults->setAutoDefault(false);
    pGrid->addWidget(m_pDefaults, kRowsPerColumn, 3, Qt::AlignRight);
    pGrid->setRowStretch(kRowsPerColumn + 1, 1);
    pGrid->setColumnStretch(1, 1);
    pGrid->setColumnStretch(3, 1);
    setTabOrder(pPrevious, m_pDefaults);
    connect(m_pDefaults, &QPushButton::clicked, this, &CColumnWidthsPage::OnDefaults);
}

CColumnWidthsPage::~CColumnWidthsPage() = default;

void CColumnWidthsPage::OnInitDialog()
{
    // The integers are filled before the base call, which loads them into the edits through
    // DoDataExchange.
    for (size_t f = 0; f < m_awWidth.size(); f++)
        m_anEdit[f] = m_awWidth[f];
    CPropertyPage::OnInitDialog();
    for (size_t f = 0; f < m_apSpin.size(); f++) {
        // The range is set before the position, because a position is held within the range in
        // force.
        m_apSpin[f]->SetRange32(MIN_WIDTH, MAX_WIDTH);
        m_apSpin[f]->SetPos32(m_awWidth[f]);
    }
}

void CColumnWidthsPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    for (const WIDTHROW& row : kRows) {
        const size_t f = static_cast<size_t>(row.nField);
        DDX_Text(pDX, m_apEdit[f], m_anEdit[f]);
        // The check follows the exchange of the same edit, so that a refusal points to that edit.
        DDV_MinMaxInt(pDX, m_anEdit[f], MIN_WIDTH, MAX_WIDTH);
    }
}

void CColumnWidthsPage::OnDefaults()
{
    // UDS_SETBUDDYINT writes each position into its edit; m_awWidth keeps the old widths until
    // OnKillActive.
    for (size_t f = 0; f < m_apSpin.size(); f++)
        m_apSpin[f]->SetPos32(DEFAULT_WIDTHS[f]);
}

BOOL CColumnWidthsPage::OnKillActive()
{
    if (!CPropertyPage::OnKillActive())
        return FALSE;
    // The base call has already refused values outside 16 to 2000, so the cast to USHORT loses
    // nothing.
    for (size_t f = 0; f < m_awWidth.size(); f++)
        m_awWidth[f] = static_cast<USHORT>(m_anEdit[f]);
    return TRUE;
}
