#include "viewer/FilterTimePage.h"

#include "core/Selector.h"
#include "platform/qt/DataExchange.h"
#include "platform/qt/Edit.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

CFilterTimePage::CFilterTimePage(CFilterDlg* pDlg)
    : CFilterPage(pDlg)
    , m_pSourceTime(new QRadioButton(this))
    , m_pLocalTime(new QRadioButton(this))
    , m_pGMT(new QRadioButton(this))
    , m_pStatic1333(new QLabel(this))
    , m_pStatic1332(new QLabel(this))
    , m_pEdit1514(new CEdit(this))
    , m_pEdit1513(new CEdit(this))
    , m_pEdit1187(new CEdit(this))
    , m_pEdit1179(new CEdit(this))
    , m_pLinear(new QRadioButton(this))
    , m_pBracket(new QRadioButton(this))
{
    for (auto& pDay : m_apDays)
        pDay = new QCheckBox(this);
}

CFilterTimePage::~CFilterTimePage() = default;

void CFilterTimePage::OnInitPage()
{
}

void CFilterTimePage::SetTabFocus()
{
}

QCheckBox* CFilterTimePage::DayBox(int iDay) const
{
    return iDay >= 0 && iDay < TIMEPAGE_DAYS ? m_apDays[iDay] : nullptr;
}

void CFilterTimePage::ShowSelector()
{
}

CSelector* CFilterTimePage::CurrentSelector() const
{
    return nullptr;
}

void CFilterTimePage::DoDataExchange(CDataExchange*)
{
}
