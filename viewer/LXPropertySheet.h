// The base of the viewer's property sheets, with the sheet's way out when a page cannot fill
// itself: FailWithMessage shows an error box and ends the whole sheet with IDCANCEL.
#pragma once

#include "platform/qt/PropertySheet.h"

class CLXPropertySheet : public CPropertySheet {
    Q_OBJECT

public:
    using CPropertySheet::CPropertySheet;
    ~CLXPropertySheet() override;

    // Shows string nIDPrompt in an error box, ends the sheet with IDCANCEL (as its Cancel
    // button does: nothing of the sheet is applied); FALSE, for the page to return.
    BOOL FailWithMessage(UINT nIDPrompt);
};
