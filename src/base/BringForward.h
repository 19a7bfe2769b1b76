#pragma once

class QWidget;

// Puts a window the user asked for in front again: back from the taskbar when it
// was minimised, raised and given the focus.
void BringForward(QWidget* window);
