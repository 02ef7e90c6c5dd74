// The list control of a dialog that lists message keys: CLXListCtrl under a type of its own.
#pragma once

#include "viewer/LXListCtrl.h"

class CAustralianList : public CLXListCtrl {
public:
    using CLXListCtrl::CLXListCtrl;
    ~CAustralianList() override = default;
};
