// The width of a text as a dialog shows it: measured in the font of the control's parent (the
// dialog or page that holds it), or in the control's own font when it has no parent.
#pragma once

#include <QString>

class QWidget;

// The width in pixels (the advance of the whole text); 0 for an empty text or no control.
int GetTextExtent(const QString& text, const QWidget* pCtrl);
