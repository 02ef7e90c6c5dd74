// The list control of a dialog that lists the queries to import: CLXListCtrl under a type of its own.
#pragma once

#include "viewer/LXListCtrl.h"

class CImportQueriesList : public CLXListCtrl {
public:
    using CLXListCtrl::CLXListCtrl;
    ~CImportQueriesList() override = default;
};
