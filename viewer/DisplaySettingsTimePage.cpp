/*
 * Lets the user pick a time format for each of three time scales that share one list, one edit
 * field and one preview. m_iTimeScale tells which scale the controls show, while m_astrFormats and
 * m_aiSel keep every scale's format text and list row. A list choice runs OnSelChange, which puts
 * the format into the edit field; OnFormatChange then stores the text and draws the preview.
 * OnScale saves the scale being left before it loads the next. The formats must be filled in
 * before OnInitDialog, which works out the rows from them.
 */
#include "viewer/DisplaySettingsTimePage.h"

#include "core/PresentationStrings.h"
#include "platform/base/StringResource.h"
#include "platform/base/Time.h"
#include "platform/base/TimeText.h"
#include "platform/qt/ControlCodes.h"
#include "platform/qt/Edit.h"
#include "viewer/DialogHelpers.h"
#include "viewer/DisplaySettingsSheet.h"
#include "viewer/DisplaySettingsStrings.h"
#include "viewer/LXListBox.h"
#include "viewer/ListBoxWidths.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Marks a scale whose format has not been matched to a row; being negative, it cannot be mistaken
// for one.
constexpr int kUndecided = -1;
// The rows follow the text ids one for one: five consecutive format ids, for example, would fill
// rows 2 to 6.
constexpr int ITEM_LAST_FORMAT =
    CTimeDisplayPage::ITEM_FIRST_FORMAT + static_cast<int>(IDS_TIME_FORMAT_LAST - IDS_TIME_FORMAT_FIRST);
constexpr DWORDLONG kSampleFraction = 1234567;
constexpr int kPreviewLines = 2;

QString Text(const std::u16string& str)
{
    return QString::fromStdU16String(str);
}

} // namespace

DWORDLONG CTimeDisplayPage::SampleTime()
{
    SYSTEMTIME st{};
    st.wYear = 1998;
    st.wMonth = 3;
    st.wDay = 14;
    st.wDayOfWeek = 6;
    st.wHour = 13;
    st.wMinute = 30;
    st.wSecond = 55;
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    // The two 32-bit halves are joined into one count of 100-ns units. SYSTEMTIME goes no finer
    // than milliseconds, so the fraction is added afterwards: 1234567 units are 0.1234567 seconds.
    return ((static_cast<DWORDLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) + kSampleFraction;
}

CTimeDisplayPage::CTimeDisplayPage(CDisplaySettingsSheet* pSheet)
    : CPropertyPage(QStringLiteral("&Time Display"))
    , m_pSheet(pSheet)
    , m_dtSample(SampleTime())
{
    setObjectName(QStringLiteral("IDD_TIME_DISPLAY"));
    RegisterDisplaySettingsStrings();
    RegisterPresentationStrings();
    auto* pGroup = new QGroupBox(QStringLiteral("Set format for:"), this);
    m_pScales = new QButtonGroup(this);
    m_apRadio[timeLocal] = new QRadioButton(QStringLiteral("&Local time"), pGroup);
    m_apRadio[timeSource] = new QRadioButton(QStringLiteral("&Source time"), pGroup);
    m_apRadio[timeGMT] = new QRadioButton(QStringLiteral("&GMT"), pGroup);
    auto* pGroupLayout = new QVBoxLayout(pGroup);
    // The scale's number is both the array index and the button id, so idClicked hands OnScale a
    // value it can index with.
    for (int nScale : {timeLocal, timeSource, timeGMT}) {
        m_pScales->addButton(m_apRadio[static_cast<size_t>(nScale)], nScale);
        pGroupLayout->addWidget(m_apRadio[static_cast<size_t>(nScale)]);
    }
    auto* pCurrent = new QLabel(QStringLiteral("Current display:"), this);
    m_pPreview = new QPlainTextEdit(this);
    m_pPreview->setObjectName(QStringLiteral("IDC_TIME_PREVIEW"));
    m_pPreview->setReadOnly(true);
    m_pPreview->setFocusPolicy(Qt::ClickFocus);
    m_pPreview->setFixedHeight(m_pPreview->fontMetrics().lineSpacing() * kPreviewLines + 12);
    auto* pSelect = new QLabel(
        QStringLiteral("S&elect a pre-defined format from the list or choose 'Custom' to enter a custom format string."), this);
    pSelect->setWordWrap(true);
    m_pList = new CLXListBox(this);
    m_pList->setObjectName(QStringLiteral("IDC_TIME_FORMATS"));
    pSelect->setBuddy(m_pList);
    m_pFormat = new CEdit(this);
    m_pFormat->setObjectName(QStringLiteral("IDC_TIME_FORMAT"));
    auto* pDefault = new QLabel(QStringLiteral("* Control panel default"), this);

    auto* pTop = new QHBoxLayout;
    auto* pPreviewLayout = new QVBoxLayout;
    pPreviewLayout->addWidget(pCurrent);
    pPreviewLayout->addWidget(m_pPreview);
    pPreviewLayout->addStretch();
    pTop->addWidget(pGroup);
    pTop->addLayout(pPreviewLayout, 1);
    auto* pLayout = new QVBoxLayout(this);
    pLayout->addLayout(pTop);
    pLayout->addWidget(pSelect);
    pLayout->addWidget(m_pList, 1);
    pLayout->addWidget(m_pFormat);
    pLayout->addWidget(pDefault);
    setTabOrder(m_apRadio[timeLocal], m_apRadio[timeSource]);
    setTabOrder(m_apRadio[timeSource], m_apRadio[timeGMT]);
    setTabOrder(m_apRadio[timeGMT], m_pList);
    setTabOrder(m_pList, m_pFormat);

    connect(m_pList, &QListWidget::itemSelectionChanged, this, [this] {
        if (m_pList->GetCurSel() < 0) // the selection was cancelled: back to the default
            m_pList->SetCurSel(ITEM_DEFAULT);
        OnSelChange();
    });
    connect(m_pFormat, &QLineEdit::textChanged, this, &CTimeDisplayPage::OnFormatChange);
    connect(m_pScales, &QButtonGroup::idClicked, this, &CTimeDisplayPage::OnScale);
}

CTimeDisplayPage::~CTimeDisplayPage() = default;

// Appends a row and checks that it landed at nIndex, because row numbers are later turned into
// format ids. On a mismatch the sheet's failure result is returned, and OnInitDialog stops filling
// when that is FALSE.
BOOL CTimeDisplayPage::AddItem(int nIndex, const QString& strText)
{
    if (m_pList->AddString(strText) != nIndex)
        return m_pSheet->FailWithMessage(IDP_DISPLAY_LIST_ERROR);
    const int nWidth = GetTextWidth(strText, m_pList);
    if (nWidth > m_pList->m_nWidest)
        m_pList->SetExtent(nWidth);
    return TRUE;
}

void CTimeDisplayPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // An empty format is known to be the default row at once; the others wait for the comparison
    // in the loop below.
    for (size_t s = 0; s < m_astrFormats.size(); s++)
        m_aiSel[s] = m_astrFormats[s].empty() ? ITEM_DEFAULT : kUndecided;
    m_iTimeScale = timeLocal;
    // The list stays silent until the end of this method, so OnSelChange does not run on
    // half-filled rows and is called once, by hand, when all is ready.
    const QSignalBlocker block(m_pList);
    if (!AddItem(ITEM_DEFAULT, Text(FormatTimeText(m_dtSample, u"")) + QLatin1Char('*')) ||
        !AddItem(ITEM_CUSTOM, Text(LoadStringText(IDS_TIME_FORMAT_CUSTOM))))
        return;
    for (int i = ITEM_FIRST_FORMAT; i <= ITEM_LAST_FORMAT; i++) {
        // From Custom on, ids and rows advance together: row 1 is IDS_TIME_FORMAT_CUSTOM and row 2
        // the id after it.
        const std::u16string strFormat = LoadStringText(IDS_TIME_FORMAT_CUSTOM + static_cast<UINT>(i - ITEM_CUSTOM));
        if (!AddItem(i, Text(FormatTimeText(m_dtSample, strFormat))))
            return;
        // The first matching row wins, since a decided scale is not looked at again.
        for (size_t s = 0; s < m_astrFormats.size(); s++) {
            if (m_aiSel[s] == kUndecided && m_astrFormats[s] == strFormat)
                m_aiSel[s] = i;
        }
    }
    // A format that equals no predefined one must be the user's own.
    for (int& iSel : m_aiSel) {
        if (iSel == kUndecided)
            iSel = ITEM_CUSTOM;
    }
    {
        // The edit field is filled before OnSelChange runs, because the Custom row takes its
        // format from there; an empty field would wipe a stored custom format.
        const QSignalBlocker blockEdit(m_pFormat);
        m_pFormat->setText(Text(m_astrFormats[timeLocal]));
    }
    m_pList->SetCurSel(m_aiSel[timeLocal]);
    OnSelChange();
    m_apRadio[timeLocal]->setChecked(true);
}

void CTimeDisplayPage::OnSelChange()
{
    const int i = m_pList->GetCurSel();
    if (i < 0) {
        m_pSheet->FailWithMessage(IDP_DISPLAY_LIST_ERROR);
        return;
    }
    std::u16string& strFormat = m_astrFormats[static_cast<size_t>(m_iTimeScale)];
    m_aiSel[static_cast<size_t>(m_iTimeScale)] = i;
    SetEditReadOnly(m_pFormat, i == ITEM_CUSTOM);
    if (i == ITEM_DEFAULT)
        strFormat.clear();
    else if (i == ITEM_CUSTOM)
        strFormat = m_pFormat->text().toStdU16String();
    else
        strFormat = LoadStringText(IDS_TIME_FORMAT_CUSTOM + static_cast<UINT>(i - ITEM_CUSTOM));
    const QString strText = Text(strFormat);
    // QLineEdit sends no change notice when the text stays the same, so in that case the preview
    // is refreshed directly.
    if (m_pFormat->text() != strText)
        m_pFormat->setText(strText); // its change notice shows the preview
    else
        OnFormatChange();
}

void CTimeDisplayPage::OnFormatChange()
{
    std::u16string& strFormat = m_astrFormats[static_cast<size_t>(m_iTimeScale)];
    strFormat = m_pFormat->text().toStdU16String();
    m_pPreview->setPlainText(Text(FormatTimeText(m_dtSample, strFormat)));
}

void CTimeDisplayPage::OnScale(int nScale)
{
    // A click on the current scale has nothing to switch, and an id outside the arrays must not
    // reach the indexing below.
    if (nScale == m_iTimeScale || nScale < 0 || nScale >= CLXQuery::TIME_FORMAT_COUNT)
        return;
    const int iSel = m_pList->GetCurSel();
    if (iSel < 0) {
        m_pSheet->FailWithMessage(IDP_DISPLAY_LIST_ERROR);
        return;
    }
    // The old scale's row and text are saved while m_iTimeScale still names it; after the switch
    // they would land in the new scale's slots.
    m_aiSel[static_cast<size_t>(m_iTimeScale)] = iSel;
    m_astrFormats[static_cast<size_t>(m_iTimeScale)] = m_pFormat->text().toStdU16String();
    m_iTimeScale = nScale;
    {
        // Both controls change silently so that OnSelChange runs once, when text and row belong to
        // the same scale. It reads the edit field for a Custom row, so the text must be in place
        // by then.
        const QSignalBlocker block(m_pFormat);
        m_pFormat->setText(Text(m_astrFormats[static_cast<size_t>(nScale)]));
    }
    {
        const QSignalBlocker block(m_pList);
        m_pList->SetCurSel(m_aiSel[static_cast<size_t>(nScale)]);
    }
    OnSelChange();
}
