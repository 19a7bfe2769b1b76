#include "BringForward.h"

#include <QWidget>

void BringForward(QWidget* window)
{
    // Raising alone leaves a minimised window where it is.
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    }
    window->show();
    window->raise();
    window->activateWindow();
}
