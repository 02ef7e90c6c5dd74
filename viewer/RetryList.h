// The list control of a dialog that lists a retry schedule: CLXListCtrl under a type of its own.
#pragma once

#include "viewer/LXListCtrl.h"

class CRetryList : public CLXListCtrl {
public:
    using CLXListCtrl::CLXListCtrl;
    ~CRetryList() override = default;
};
