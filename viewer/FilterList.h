// The list control of a dialog that lists a filter's selectors: CLXListCtrl under a type of its own.
#pragma once

#include "viewer/LXListCtrl.h"

class CFilterList : public CLXListCtrl {
public:
    using CLXListCtrl::CLXListCtrl;
    ~CFilterList() override = default;
};
