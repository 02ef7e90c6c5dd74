// The configuration editor's Message Handlers page (template 112): the handlers of the current
// configuration. The page is empty for now: the editor shows it on its tab and exchanges
// nothing with it.
#pragma once

#include "viewer/ConfigPage.h"

class CConfigMHsPage : public CConfigPage {
    Q_OBJECT

public:
    explicit CConfigMHsPage(CConfigDlg* pDlg);
};
