// The list control of a dialog that lists the connections to import: CLXListCtrl under a type of its own.
#pragma once

#include "viewer/LXListCtrl.h"

class CImportConnectionsList : public CLXListCtrl {
public:
    using CLXListCtrl::CLXListCtrl;
    ~CImportConnectionsList() override = default;
};
