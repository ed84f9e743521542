#pragma once

#include "panes/workday/StartTimeControl.h"

// The hour and minute of the end of the job event selected in the day timeline.
class EndTimeControl : public StartTimeControl
{
    Q_OBJECT

public:
    using StartTimeControl::StartTimeControl;

    QDateTime dateOf(const JobEventGroupSpec &event) const override;
    QString dateKey() const override;
};
