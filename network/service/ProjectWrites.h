#pragma once

#include "model/projects/Project.h"

#include <QList>

// The request handlers' writes of a project and of its search item. While a batch of
// requests is carried out (one Batch alive), each project changed is written once, with
// its search item when a request changed what that holds, at the batch's end, so that a
// batch costs one write and one sync of the file. Main thread only.
namespace ProjectWrites {

bool writeProject(Project &project);
void writeSearchItem(const Project &project);
// Whether a batch is being carried out.
bool batchOpen();

class Batch
{
public:
    Batch();
    ~Batch();
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

    // Writes what the batch changed; false when a project could not be written.
    bool finish();

private:
    bool m_finished = false;
};

} // namespace ProjectWrites
