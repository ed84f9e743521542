#pragma once

// The images of the to-do table, drawn in code: the priorities, the overdue alert and the
// ticked box of the completion column's header.
namespace ToDoImages {

// Registers them with the image lookup once.
void registerAll();

} // namespace ToDoImages
