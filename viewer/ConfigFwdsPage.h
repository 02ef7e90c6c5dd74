// The configuration editor's Forwarders page (template 113): the forwarders of the current
// configuration. The page is empty for now: the editor shows it on its tab and exchanges
// nothing with it.
#pragma once

#include "viewer/ConfigPage.h"

class CConfigFwdsPage : public CConfigPage {
    Q_OBJECT

public:
    explicit CConfigFwdsPage(CConfigDlg* pDlg);
};
