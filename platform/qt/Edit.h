// The framework's single-line edit on a QLineEdit, with what the viewer's dialogs ask of it
// beyond Qt's own:
// - a text limit (LimitText): the user's typing, pasting and dropping stop at it, while a text
//   set by code (setText, the data exchange) is shown whole even when it is longer (except
//   one set by a handler while the user's own change is under way, which the limit cuts too);
// - the modified flag (GetModify/SetModify): set by every change the user makes, cleared by a
//   text set by code and by SetModify(FALSE);
// - read-only (SetReadOnly): the text can still be selected and copied, and the field is shown
//   on the dialog's background, as a read-only field looks;
// - a text colour of its own (SetTextColor), in place of the colour a dialog picks for a
//   control as it is painted; the field's disabled look keeps its own colour.
// The change notice is Qt's textChanged (every change, by the user or by code); textEdited is
// the user's alone. The edit owns its validator (the text limit): give it no other. UI thread
// only.
#pragma once

#include "platform/base/WinTypes.h"

#include <QColor>
#include <QLineEdit>

class CEditLimitValidator;

class CEdit : public QLineEdit {
    Q_OBJECT

public:
    // The limit of a new edit, in characters (UTF-16 units).
    static constexpr UINT kDefaultLimit = 32767;
    // The largest limit, which LimitText(0) sets.
    static constexpr UINT kMaximumLimit = 0x7FFFFFFE;

    explicit CEdit(QWidget* pParent = nullptr);

    // At most nMax characters from the user (0: the largest limit). The text as it stands is
    // not cut.
    void LimitText(UINT nMax = 0);
    void SetLimitText(UINT nMax) { LimitText(nMax); }
    UINT GetLimitText() const;

    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);

    // Makes the field read-only (or editable again); TRUE.
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);

    // Selects the characters from nStartChar up to nEndChar, with the caret at nEndChar and
    // scrolled into view: (0, -1) is the whole text, a start of -1 removes the selection.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    // The selection's first character and the one after its last (both the caret without one).
    void GetSel(int& nStartChar, int& nEndChar) const;

    // The text's colour; an invalid colour returns the field to the colour of its palette.
    void SetTextColor(const QColor& colour);
    // The colour the text is drawn in now (the palette's when none was set).
    QColor GetTextColor() const;

    bool event(QEvent* pEvent) override;

protected:
    void changeEvent(QEvent* pEvent) override;

private:
    void OnTextEdited();
    void OnTextChanged(const QString& text);
    void ApplyColours();

    CEditLimitValidator* m_pLimit;
    QColor m_textColour;
    bool m_bApplyingColours = false;
};
