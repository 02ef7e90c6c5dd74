// The Column Widths page of the display settings: one numeric edit with up-down arrows per
// field, each width 16 to 2000 pixels (refused otherwise when the page is left), and a button
// that puts the default widths into the edits.
#pragma once

#include "core/LogMsg.h"
#include "platform/qt/PropertyPage.h"

#include <array>

class CDisplaySettingsSheet;
class CSpinButtonCtrl;
class QLineEdit;
class QPushButton;

class CColumnWidthsPage : public CPropertyPage {
    Q_OBJECT

public:
    static constexpr int MIN_WIDTH = 16;
    static constexpr int MAX_WIDTH = 2000;
    // The default width of each field, by field id.
    static const std::array<USHORT, FIELD_COUNT> DEFAULT_WIDTHS;

    explicit CColumnWidthsPage(CDisplaySettingsSheet* pSheet);
    ~CColumnWidthsPage() override;

    QLineEdit* WidthEdit(int nField) const { return m_apEdit[static_cast<size_t>(nField)]; }
    CSpinButtonCtrl* WidthSpin(int nField) const { return m_apSpin[static_cast<size_t>(nField)]; }
    QPushButton* DefaultsButton() const { return m_pDefaults; }

    // The edits show the default widths (stored only when the page is left).
    void OnDefaults();
    BOOL OnKillActive() override;

    CDisplaySettingsSheet* m_pSheet;
    std::array<USHORT, FIELD_COUNT> m_awWidth{};
    std::array<int, FIELD_COUNT> m_anEdit{};

protected:
    void OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

private:
    std::array<QLineEdit*, FIELD_COUNT> m_apEdit{};
    std::array<CSpinButtonCtrl*, FIELD_COUNT> m_apSpin{};
    QPushButton* m_pDefaults;
};
