// The Time Display page of the display settings: the time format of each time scale (GMT,
// local time, source time), chosen from the control panel's default (an empty format), the
// predefined formats or a custom one, with a preview of a fixed sample time, 1998-03-14
// 13:30:55.1234567. Formats are put through the bounded time formatter (TimeText.h), so any
// text the user types previews safely. The formats are current after every change.
#pragma once

#include "core/LogMsg.h"
#include "platform/base/WinTypes.h"
#include "platform/qt/PropertyPage.h"
#include "viewer/LXQuery.h"

#include <array>
#include <string>

class CDisplaySettingsSheet;
class CEdit;
class CLXListBox;
class QButtonGroup;
class QPlainTextEdit;
class QRadioButton;

class CTimeDisplayPage : public CPropertyPage {
    Q_OBJECT

public:
    // The list's items: the default format, Custom, then the predefined formats.
    static constexpr int ITEM_DEFAULT = 0;
    static constexpr int ITEM_CUSTOM = 1;
    static constexpr int ITEM_FIRST_FORMAT = 2;
    // The sample: 1998-03-14 13:30:55 and a fraction of 1234567 (100-ns units).
    static DWORDLONG SampleTime();

    explicit CTimeDisplayPage(CDisplaySettingsSheet* pSheet);
    ~CTimeDisplayPage() override;

    CLXListBox* FormatList() const { return m_pList; }
    CEdit* FormatEdit() const { return m_pFormat; }
    QPlainTextEdit* Preview() const { return m_pPreview; }
    // The radio button of a time scale (ETimeScale).
    QRadioButton* ScaleRadio(int nScale) const { return m_apRadio[static_cast<size_t>(nScale)]; }

    CDisplaySettingsSheet* m_pSheet;
    std::array<std::u16string, CLXQuery::TIME_FORMAT_COUNT> m_astrFormats;
    int m_iTimeScale = timeLocal;
    std::array<int, CLXQuery::TIME_FORMAT_COUNT> m_aiSel{};
    DWORDLONG m_dtSample;

protected:
    void OnInitDialog() override;

private:
    void OnSelChange();
    void OnFormatChange();
    void OnScale(int nScale);
    BOOL AddItem(int nIndex, const QString& strText);

    std::array<QRadioButton*, CLXQuery::TIME_FORMAT_COUNT> m_apRadio{};
    QButtonGroup* m_pScales;
    QPlainTextEdit* m_pPreview;
    CLXListBox* m_pList;
    CEdit* m_pFormat;
};
