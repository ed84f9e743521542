#pragma once

#include <QPixmap>
#include <QRectF>
#include <QString>

// What a tab bar style needs to know of one tab to measure and draw it.
struct TabCell
{
    QRectF frame;
    QString label;
    QPixmap icon;
    bool selected = false;
    bool highlighted = false; // under the pointer
    bool hasCloseButton = false;
    bool closeButtonSuppressed = false;
    bool closeButtonPressed = false;
    bool closeButtonOver = false;
    bool indicatorVisible = false; // the tab's busy indicator
    int count = 0; // the object count; 0 shows no counter
    bool inOverflowMenu = false;

    bool hasIcon() const { return !icon.isNull(); }
};
