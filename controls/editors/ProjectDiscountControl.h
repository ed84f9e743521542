/*
 * Narrows the two-cell tax control to a single discount cell that works on a project instead of
 * job events. The overrides supply the cell's place, value and alignment, and writeValue() carries
 * a change to the project controller.
 */
#pragma once

#include "controls/editors/TaxControl.h"

// Edits the discount (percent) of the selected project.
class ProjectDiscountControl : public TaxControl
{
    Q_OBJECT

public:
    explicit ProjectDiscountControl(QWidget *parent = nullptr);

    // Held as a plain pointer and not deleted here. With null, writeValue() updates the cell but
    // reaches no project.
    void setProjectController(ProjectEditingController *controller) { m_projects = controller; }
    void setCurrentProject(const std::optional<ProjectEditingController::Project> &project);
    const std::optional<ProjectEditingController::Project> &currentProject() const { return m_currentProject; }
    float discountRate() const { return m_discountRate; }
    // Takes the same path as writeValue(), so it changes the selected project too.
    void setHour(float discount) { writeValue(0, discount); }

protected:
    void writeValue(int cell, double value) override;
    double cellValue(int cell) const override;
    bool hasSubject() const override { return m_currentProject.has_value(); }
    void layoutCells(const QSizeF &size) override;
    Qt::Alignment cellAlignment() const override { return Qt::AlignRight; }

private:
    ProjectEditingController *m_projects = nullptr;
    std::optional<ProjectEditingController::Project> m_currentProject;
    float m_discountRate = 0;
};
