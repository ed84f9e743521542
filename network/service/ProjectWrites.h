#pragma once

#include "model/projects/Project.h"

#include <QList>

#include <functional>

// The request handlers' writes of a project and of its search item. While a batch of
// requests is carried out (one Batch alive), each project changed is written once, with
// its search item when a request changed what that holds, at the batch's end, so that a
// batch costs one write and one sync of the file. Main thread only.
namespace ProjectWrites {

void writeSearchItem(const Project &project);
// Whether a batch is being carried out.
bool batchOpen();
// Tells the clients of what requests changed in one object, named by `key`, through `push`,
// which reads the object as it then is: while a batch is carried out, once, after the
// batch's writes, however many of its requests change the object; at once otherwise.
void pushOnce(const QString &key, std::function<void()> push);

// A request's change of a project, made after this is: write() writes the project; when it
// cannot be written, the change is taken back, the project's stamp of its last change too,
// and false tells the request to refuse and push nothing. In a batch the project is written
// at the batch's end, which takes back every change of the batch, the last first, when it
// cannot be written: takeBack must hold what it needs by value.
class Change
{
public:
    explicit Change(Project &project)
        : m_project(project)
        , m_stamp(project.lastModifiedDate())
    {
    }

    bool write(std::function<void()> takeBack);

private:
    Project &m_project;
    QDateTime m_stamp;
};

class Batch
{
public:
    Batch();
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // Writes what the batch changed; false when a project could not be written, whose
    // changes are then taken back.
    bool finish();

private:
    bool m_finished = false;
};

} // namespace ProjectWrites
