#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QVariant>

#include <memory>

class ProjectToDo;
class ScriptObject;

// A to-do of a project: its name, notes and priority, changed as the to-do table changes
// them and undoable as "To Do Change".
class ToDoAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.zyrsoftware.Juvo.ToDo")
    Q_PROPERTY(QString UniqueID READ uniqueID)
    Q_PROPERTY(QString Name READ name WRITE setName)
    Q_PROPERTY(QString Notes READ notes WRITE setNotes)
    Q_PROPERTY(int Priority READ priority WRITE setPriority)

public:
    explicit ToDoAdaptor(ScriptObject *object);

    QString uniqueID() const;
    QString name() const;
    void setName(const QString &name);
    QString notes() const;
    void setNotes(const QString &notes);
    int priority() const;
    void setPriority(int priority);

private:
    // The service's to-do; null (the call's error sent) when gone.
    std::shared_ptr<ProjectToDo> toDo() const;
    void edit(const QString &key, const QVariant &value);

    ScriptObject &m_object;
};
