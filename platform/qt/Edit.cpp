// The framework's single-line edit on a QLineEdit.
#include "platform/qt/Edit.h"

#include "platform/qt/EditLimitValidator.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

#include <algorithm>

CEdit::CEdit(QWidget* pParent)
    : QLineEdit(pParent)
    , m_pLimit(new CEditLimitValidator(this, static_cast<int>(kDefaultLimit)))
{
    // Qt's own limit would cut texts set by code: the validator keeps the limit instead.
    setMaxLength(static_cast<int>(kMaximumLimit));
    setValidator(m_pLimit);
    connect(this, &QLineEdit::textEdited, this, &CEdit::OnTextEdited);
    connect(this, &QLineEdit::textChanged, this, &CEdit::OnTextChanged);
}

void CEdit::LimitText(UINT nMax)
{
    m_pLimit->SetLimit(static_cast<int>(nMax == 0 ? kMaximumLimit : std::min(nMax, kMaximumLimit)));
}

UINT CEdit::GetLimitText() const
{
    return static_cast<UINT>(m_pLimit->GetLimit());
}

BOOL CEdit::GetModify() const
{
    return isModified() ? TRUE : FALSE;
}

void CEdit::SetModify(BOOL bModified)
{
    setModified(bModified != FALSE);
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly)
{
    setReadOnly(bReadOnly != FALSE);
    ApplyColours();
    return TRUE;
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL /*bNoScroll: the caret is always shown*/)
{
    if (nStartChar < 0) {
        deselect();
        return;
    }
    const int nLength = static_cast<int>(text().size());
    const int nStart = std::min(nStartChar, nLength);
    const int nEnd = nEndChar < 0 ? nLength : std::min(nEndChar, nLength);
    setSelection(nStart, nEnd - nStart);
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const
{
    if (!hasSelectedText()) {
        nStartChar = nEndChar = cursorPosition();
        return;
    }
    nStartChar = selectionStart();
    nEndChar = selectionEnd();
}

void CEdit::SetTextColor(const QColor& colour)
{
    m_textColour = colour;
    ApplyColours();
}

QColor CEdit::GetTextColor() const
{
    return palette().color(QPalette::Active, QPalette::Text);
}

bool CEdit::event(QEvent* pEvent)
{
    // The changes the user makes arrive in these events (a paste from the context menu runs
    // inside its event): only they are held to the limit.
    switch (pEvent->type()) {
    case QEvent::KeyPress:
    case QEvent::InputMethod:
    case QEvent::MouseButtonRelease:
    case QEvent::Drop:
    case QEvent::ContextMenu: {
        const bool bPrevious = m_pLimit->SetUserInput(true);
        const bool bHandled = QLineEdit::event(pEvent);
        m_pLimit->SetUserInput(bPrevious);
        return bHandled;
    }
    default:
        return QLineEdit::event(pEvent);
    }
}

void CEdit::changeEvent(QEvent* pEvent)
{
    QLineEdit::changeEvent(pEvent);
    // A new palette of the dialog (a theme change) gives the read-only background anew.
    if (pEvent->type() == QEvent::PaletteChange && !m_bApplyingColours && isReadOnly())
        ApplyColours();
}

void CEdit::OnTextEdited()
{
    // A change the limit cut short comes back as a new text, which Qt takes as unmodified.
    setModified(true);
}

void CEdit::OnTextChanged(const QString& text)
{
    m_pLimit->SetText(text);
}

void CEdit::ApplyColours()
{
    // Only the roles set here are the edit's own; every other colour follows the dialog.
    const QPalette inherited = parentWidget() != nullptr ? parentWidget()->palette() : QApplication::palette(this);
    QPalette own;
    if (m_textColour.isValid()) {
        own.setColor(QPalette::Active, QPalette::Text, m_textColour);
        own.setColor(QPalette::Inactive, QPalette::Text, m_textColour);
    }
    if (isReadOnly())
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            own.setColor(group, QPalette::Base, inherited.color(group, QPalette::Window));
    m_bApplyingColours = true;
    setPalette(own);
    m_bApplyingColours = false;
}
