// The viewer's own icons by id: the application's icon and the message types' icons, SVG files
// of viewer/icons compiled into the program (viewer_icons.qrc). The type icons are drawn for
// 16 x 16 pixels, the application's icon for any size.
#pragma once

#include "platform/base/WinTypes.h"

#include <QIcon>

inline constexpr UINT IDR_MAINFRAME = 128; // the application's icon
inline constexpr UINT IDI_TYPE_BUG = 153;
inline constexpr UINT IDI_TYPE_COMMENT = 154;
inline constexpr UINT IDI_TYPE_INTERNAL = 155;
inline constexpr UINT IDI_TYPE_REGTEST = 156;
inline constexpr UINT IDI_TYPE_STATUS = 157;
inline constexpr UINT IDI_TYPE_VERBOSE = 158;
inline constexpr UINT IDI_TYPE_USER = 183;
inline constexpr UINT IDI_TYPE_INVALID = 187;

// The icon of the id; a null icon for an id that has none. The same id gives the same icon
// (one QIcon, made at the first call; the application object must exist).
QIcon LoadViewerIcon(UINT nID);
