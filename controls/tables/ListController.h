#pragma once

#include <QPoint>

// What the editing lists ask of the controller behind them (the job event list, the
// project, to-do and client lists, the quick timers, the application monitor). Every
// operation answers false when the controller does not handle it; the list then goes
// on as if it were not there.
class ListController
{
public:
    virtual ~ListController() = default;
    virtual bool selectJobEventDrawer() { return false; }
    virtual bool selectProjectDrawer() { return false; }
    virtual bool closeNotesWindow() { return false; }
    virtual bool addNewJobEvent() { return false; }
    virtual bool addNewProject() { return false; }
    virtual bool addToDo() { return false; }
    virtual bool newTimedEvent() { return false; }
    virtual bool showPopUpInspectorAtPoint(const QPoint &) { return false; }
    virtual bool deleteJobEvent() { return false; }
    virtual bool removeToDo() { return false; }
    virtual bool removeEvent() { return false; }
    virtual bool removeByTableViewKeyDown() { return false; }
    virtual bool remove() { return false; }
    // How many clients the client list has selected (the project table asks).
    virtual int selectedClientCount() const { return 0; }
};
