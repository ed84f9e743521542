#pragma once

#include <QPixmap>

// The images the client list's copies name, drawn in code: All Clients, the person, the
// client without a card, the running timer, the status lights and the group folder; and
// the kinds of account activity the billing list shows; the calendar menu's commands.
namespace PaneImages {

// Registers them with the image lookup once.
void registerAll();
QPixmap timerImage();

} // namespace PaneImages
