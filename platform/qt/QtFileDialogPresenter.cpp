/*
 * Builds a Qt file dialog from the request, runs it, and writes the chosen path, filter index and
 * read-only state into the answer. The answer is written only after the user accepts with a file
 * selected; on every false return it is left as the caller passed it.
 */
#include "platform/qt/QtFileDialogPresenter.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>

namespace {

// The read-only check box's label.
const char* const kReadOnlyLabel = QT_TRANSLATE_NOOP("CFileDialog", "Open as &read-only");

} // namespace

bool CQtFileDialogPresenter::Present(const FILEDIALOGREQUEST& request, FILEDIALOGANSWER& answer)
{
    QFileDialog dialog(request.pParent, request.strTitle, request.strFolder);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(request.bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // Any name is taken: a name typed without its extension, or a file that must exist, is
    // CFileDialog's to check (Qt's own check would refuse "name" for "name.lxw").
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!request.astrNameFilters.isEmpty()) {
        dialog.setNameFilters(request.astrNameFilters);
        // An index outside the list leaves the dialog's own choice of filter in place.
        if (request.nFilterIndex >= 0 && request.nFilterIndex < request.astrNameFilters.size())
            dialog.selectNameFilter(request.astrNameFilters[request.nFilterIndex]);
    }
    if (!request.strFileName.isEmpty())
        dialog.selectFile(request.strFileName);
    QCheckBox* pReadOnly = nullptr;
    if (request.bShowReadOnly) {
        // The dialog is the parent and deletes the check box with itself.
        pReadOnly = new QCheckBox(QFileDialog::tr(kReadOnlyLabel), &dialog);
        pReadOnly->setChecked(request.bReadOnly);
        // Qt's own dialog lays itself out in a grid; rowCount() is the first row after the present
        // ones, and a column span of -1 reaches to the right edge.
        if (auto* pGrid = qobject_cast<QGridLayout*>(dialog.layout()))
            pGrid->addWidget(pReadOnly, pGrid->rowCount(), 0, 1, -1);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList astrFiles = dialog.selectedFiles();
    if (astrFiles.isEmpty())
        return false;
    answer.strPath = astrFiles.front();
    // The filter comes back as text and is looked up in the request's list; with no match, or no
    // filters at all, indexOf gives -1 and the answer becomes 0.
    answer.nFilterIndex = static_cast<int>(request.astrNameFilters.indexOf(dialog.selectedNameFilter()));
    if (answer.nFilterIndex < 0)
        answer.nFilterIndex = 0;
    answer.bReadOnly = pReadOnly != nullptr && pReadOnly->isChecked();
    return true;
}
