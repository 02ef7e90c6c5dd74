// The list control of a dialog that lists the selectors to import: CLXListCtrl under a type of its own.
#pragma once

#include "viewer/LXListCtrl.h"

class CImportSelectorsList : public CLXListCtrl {
public:
    using CLXListCtrl::CLXListCtrl;
    ~CImportSelectorsList() override = default;
};
