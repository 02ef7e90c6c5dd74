// The common part of the Display Order and Sort Order pages of the display settings: an in-use
// list of fields (single selection; a check list on the Sort Order page, the check meaning
// ascending) and a spare list (several may be selected), the buttons that move the selected
// in-use field to the top, up, down or to the bottom, and the two that move fields between
// the lists (also by a double-click). Each item shows a field's name and holds its id.
//
// The page edits one value per field (a display position or a sort priority, 0-13 in list
// order, FIELDINFO::POSITION_HIDDEN for a spare field) and, with checks, a direction; they are
// read when the page opens and written when it is left. A list box that fails ends the whole
// sheet through CLXPropertySheet::FailWithMessage; a move that cannot be made beeps.
#pragma once

#include "core/LogMsg.h"
#include "platform/qt/PropertyPage.h"

#include <array>

class CDisplaySettingsSheet;
class CListBox;
class CLXCheckListBox;
class CLXListBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class CDisplayFieldListPage : public CPropertyPage {
    Q_OBJECT

public:
    using FieldBytes = std::array<BYTE, FIELD_COUNT>;
    using FieldFlags = std::array<BOOL, FIELD_COUNT>;

    // The texts of a page: title, the two lists' labels and the six buttons.
    struct TEXTS {
        const char* pszTitle;
        const char* pszInUse;
        const char* pszSpare;
        const char* pszRemove;
        const char* pszAdd;
    };

    // pabAscending nullptr: no checks (the in-use list is a plain list box).
    CDisplayFieldListPage(CDisplaySettingsSheet* pSheet, const TEXTS& texts, FieldBytes& rabValue, FieldFlags* pabAscending);
    ~CDisplayFieldListPage() override;

    CListBox* InUseList() const { return m_pInUse; }
    CLXListBox* SpareList() const { return m_pSpare; }
    QPushButton* TopButton() const { return m_pTop; }
    QPushButton* UpButton() const { return m_pUp; }
    QPushButton* DownButton() const { return m_pDown; }
    QPushButton* BottomButton() const { return m_pBottom; }
    QPushButton* RemoveButton() const { return m_pRemove; }
    QPushButton* AddButton() const { return m_pAdd; }

    // The buttons' moves: Top, Up, Down, Bottom; Add (the spare list's selected fields to the
    // end of the in-use list); Remove (the selected in-use field to the end of the spare list).
    void OnMove(int nWhere);
    void OnAdd();
    void OnRemove();

    enum { MOVE_TOP, MOVE_UP, MOVE_DOWN, MOVE_BOTTOM };

    CDisplaySettingsSheet* m_pSheet;

    // The data exchange (the derived page's controls), then the lists into the values.
    BOOL OnKillActive() override;

protected:
    void OnInitDialog() override;
    // The column beside the lists where a derived page adds its own controls.
    QVBoxLayout* ExtraLayout() const { return m_pExtra; }

private:
    void UpdateButtons();
    // Appends (nIndex -1) or inserts an item into the in-use list, checked as given; its index,
    // or -1 once the sheet has been ended.
    int InsertInUse(int nIndex, const QString& strText, int nField, BOOL bCheck);
    int AppendSpare(const QString& strText, int nField);
    BOOL Fail();

    FieldBytes& m_abValue;
    FieldFlags* m_pabAscending;
    CListBox* m_pInUse;
    CLXCheckListBox* m_pCheckList = nullptr; // m_pInUse, when it has checks
    CLXListBox* m_pPlainList = nullptr;      // m_pInUse, when it has none
    CLXListBox* m_pSpare;
    QPushButton* m_pTop;
    QPushButton* m_pUp;
    QPushButton* m_pDown;
    QPushButton* m_pBottom;
    QPushButton* m_pRemove;
    QPushButton* m_pAdd;
    QVBoxLayout* m_pExtra;
};
