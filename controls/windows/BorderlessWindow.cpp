/*
 * Sets up a tool window that closing also deletes.
 */
#include "controls/windows/BorderlessWindow.h"

BorderlessWindow::BorderlessWindow(QWidget *parent)
    : QWidget(parent, Qt::Tool)
{
    setAttribute(Qt::WA_DeleteOnClose);
}
