// The texts searched with the find dialog (CLXViewerApp::m_astrFindHistory): newest first,
// each text once (compared exactly, so "Abc" and "abc" are two entries). The newest text is
// the one that F3, Shift+F3 and the not-found box use.
#pragma once

#include <QString>
#include <QStringList>

// A new text finds at most this many older texts kept: the history holds at most one more.
inline constexpr int FIND_HISTORY_KEPT = 256;

// Puts strText first: a text already in the history moves to the front (nothing is dropped);
// a new one first drops the texts from place FIND_HISTORY_KEPT on.
void AddToFindHistory(QStringList& astrHistory, const QString& strText);
