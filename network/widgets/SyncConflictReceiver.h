#pragma once

#include "network/client/NetClientReceivers.h"

// Shows each conflict push of a check-in in a window of its own and answers the push at
// once; the user's choice travels later as a request of its own. The shell installs it.
class SyncConflictReceiver : public ShellReceiver
{
public:
    qint64 runConflictDialog(qint64 eventCode, const QList<ArchivablePtr> &savedEvents, const QList<ArchivablePtr> &remoteEvents,
                             const std::shared_ptr<Project> &project) override;
};
