// The real file dialogs: Qt's own (not the desktop's, so that it can carry the read-only check
// box), application-modal over the request's parent, with the request's title, filters, folder
// and name. Qt's own checks are off (any name is taken, no overwrite question): CFileDialog
// makes them.
#pragma once

#include "platform/qt/FileDialogPresenter.h"

class CQtFileDialogPresenter : public IFileDialogPresenter {
public:
    bool Present(const FILEDIALOGREQUEST& request, FILEDIALOGANSWER& answer) override;
};
