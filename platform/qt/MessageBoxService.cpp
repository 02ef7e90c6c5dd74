/*
 * Both AfxMessageBox forms lead to Show, which filters the text, fills in the icon and calls the
 * current presenter. Beeps go to the presenter directly. The filter and the installed presenter
 * are process-wide, so a change affects the boxes asked for afterwards.
 */
#include "platform/qt/MessageBoxService.h"

#include "platform/qt/MessageBoxPresenter.h"
#include "platform/qt/QtMessageBoxPresenter.h"
#include "platform/qt/QtString.h"

#include <QGuiApplication>

namespace {

CMessageBoxService::TextFilter& Filter()
{
    static CMessageBoxService::TextFilter filter;
    return filter;
}

// A reference, so that SetPresenter can assign through it; null selects the real boxes.
IMessageBoxPresenter*& Installed()
{
    static IMessageBoxPresenter* pPresenter = nullptr;
    return pPresenter;
}

IMessageBoxPresenter& Presenter()
{
    static CQtMessageBoxPresenter real;
    IMessageBoxPresenter* p = Installed();
    return p != nullptr ? *p : real;
}

// The icon a box without one gets from its buttons.
UINT WithIcon(UINT nType)
{
    // An icon the caller chose is kept; without one, MB_YESNO (0x4) becomes 0x24.
    if ((nType & MB_ICONMASK) != 0)
        return nType;
    switch (nType & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL: return nType | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL: return nType | MB_ICONQUESTION;
    // Abort/Retry/Ignore, Retry/Cancel and unknown button kinds stay without an icon.
    default: return nType;
    }
}

} // namespace

void CMessageBoxService::SetTextFilter(TextFilter filter)
{
    Filter() = std::move(filter);
}

IMessageBoxPresenter* CMessageBoxService::SetPresenter(IMessageBoxPresenter* pPresenter)
{
    IMessageBoxPresenter* pOld = Installed();
    Installed() = pPresenter;
    return pOld;
}

int CMessageBoxService::Show(const QString& strText, UINT nType, UINT nIDHelp)
{
    MESSAGEBOXREQUEST request;
    request.strTitle = QGuiApplication::applicationDisplayName();
    // The filter sees the caller's type word, before WithIcon adds an icon.
    request.strText = Filter() ? Filter()(strText, nType, nIDHelp) : strText;
    request.nType = WithIcon(nType);
    request.nIDHelp = nIDHelp;
    return Presenter().Present(request);
}

void CMessageBoxService::Beep(UINT uType)
{
    Presenter().Beep(uType);
}

int AfxMessageBox(const QString& strText, UINT nType, UINT nIDHelp)
{
    return CMessageBoxService::Show(strText, nType, nIDHelp);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp)
{
    // Resolved before Show, so the filter and the presenter get the prompt's id, not -1.
    if (nIDHelp == static_cast<UINT>(-1))
        nIDHelp = nIDPrompt;
    return CMessageBoxService::Show(LoadQString(nIDPrompt), nType, nIDHelp);
}

BOOL MessageBeep(UINT uType)
{
    CMessageBoxService::Beep(uType);
    return TRUE;
}
