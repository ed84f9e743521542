/*
 * Shows the selected project's discount in one cell and writes changes back. setCurrentProject()
 * loads the rate, and writeValue() hands a new one to the project controller.
 */
#include "controls/editors/ProjectDiscountControl.h"

using namespace Qt::StringLiterals;

ProjectDiscountControl::ProjectDiscountControl(QWidget *parent)
    : TaxControl(ValueCellRules::Kind::Discount, parent)
{
}

void ProjectDiscountControl::layoutCells(const QSizeF &size)
{
    rects()[0] = QRectF(3.5, 3, size.width() - 8.5, size.height() - 12);
}

void ProjectDiscountControl::setCurrentProject(const std::optional<ProjectEditingController::Project> &project)
{
    m_currentProject = project;
    m_discountRate = project ? project->discountRate : 0;
    updateTime();
}

double ProjectDiscountControl::cellValue(int) const
{
    return m_discountRate;
}

void ProjectDiscountControl::writeValue(int, double value)
{
    m_discountRate = float(value);
    if (!rules().writes(value))
        return;
    m_stepperMidValue = value;
    // A cell being edited keeps its text, so the user's typing is not replaced by the formatted
    // number.
    if (!isEditingCell(0))
        setCellText(0, rules().cellText(value));
    if (!m_projects)
        return;
    // The selection is read again, so the value goes to the project selected now, not to the one
    // last shown.
    m_currentProject = m_projects->selectedProject();
    if (m_currentProject)
        m_projects->takeValue(m_currentProject->identifier, m_currentProject->clientIdentifier, value, u"projectDiscountRate"_s);
}
