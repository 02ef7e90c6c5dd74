// The list control of a dialog that lists the configurations to import: CLXListCtrl under a type of its own.
#pragma once

#include "viewer/LXListCtrl.h"

class CImportConfigsList : public CLXListCtrl {
public:
    using CLXListCtrl::CLXListCtrl;
    ~CImportConfigsList() override = default;
};
