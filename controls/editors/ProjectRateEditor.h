#pragma once

#include "controls/editors/ZYRRaisedTextEditor.h"

// The project's rate: one line, right-aligned, Return ends the edit.
class ProjectRateEditor : public ZYRRaisedTextEditor
{
    Q_OBJECT

public:
    explicit ProjectRateEditor(QWidget *parent = nullptr);
    bool fieldEditorAllowsHardReturns() const override { return false; }
};
