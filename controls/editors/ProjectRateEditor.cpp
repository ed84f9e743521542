/*
 * Gives the rate field a translatable 0 placeholder and right alignment.
 */
#include "controls/editors/ProjectRateEditor.h"

ProjectRateEditor::ProjectRateEditor(QWidget *parent)
    : ZYRRaisedTextEditor(parent)
{
    setPlaceholder(tr("0"));
    setAlignment(Qt::AlignRight);
}
