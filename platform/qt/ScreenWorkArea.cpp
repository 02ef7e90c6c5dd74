/*
 * Answers the primary screen's usable area as a RECT, unless a test has set an answer in its
 * place.
 */
#include "platform/qt/ScreenWorkArea.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace {

// Set by a test: the answer, which may itself be "none".
std::optional<std::optional<RECT>> g_testWorkArea;

} // namespace

std::optional<RECT> GetScreenWorkArea()
{
    // The outer optional tells whether a test answer is set; the inner one, possibly empty, is
    // that answer.
    if (g_testWorkArea)
        return *g_testWorkArea;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return std::nullopt;
    const QScreen* pScreen = QGuiApplication::primaryScreen();
    if (pScreen == nullptr)
        return std::nullopt;
    const QRect area = pScreen->availableGeometry();
    if (area.isEmpty())
        return std::nullopt;
    // Adding the width gives the exclusive edge: left 0 and width 1920 make 1920, where
    // QRect::right() would be 1919.
    return RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

void SetTestWorkArea(std::optional<RECT> rcWorkArea)
{
    g_testWorkArea = rcWorkArea;
}

void ClearTestWorkArea()
{
    g_testWorkArea.reset();
}
