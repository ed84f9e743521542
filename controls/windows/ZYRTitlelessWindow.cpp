/*
 * Makes a top-level window that asks for a title bar without the usual system menu and buttons.
 */
#include "controls/windows/ZYRTitlelessWindow.h"

ZYRTitlelessWindow::ZYRTitlelessWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
}
