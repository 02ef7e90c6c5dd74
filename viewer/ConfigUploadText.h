// The status text of a configuration upload, as the General page's connection list shows it:
// empty for no upload or one not started, "Connected..." while its conversation runs, and its
// result's text once it has one. Every result but 0, XERR_SAVE_FAILED and
// XERR_SAVE_RESTORE_FAILED is a failure: this side's socket codes with the socket error's
// text, any other number (a server's Windows error among them) with the number itself.
#pragma once

#include <QString>

class CConfigUpload;

QString UploadStatusText(const CConfigUpload* pUpload);
