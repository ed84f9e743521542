/*
 * Lays out the fields for one project's notes, rate, discount and event list, fills them from a
 * project copy and passes the user's changes on. populateFields() keeps the copy in m_project,
 * from which selectedProject() answers. Notes, rate, discount switch and list choice leave as
 * signals, while the discount control calls back through the ProjectEditingController interface.
 * Nothing here writes an edit into the copy, so the owner stores it and calls populateFields()
 * again to show the result.
 */
#include "panes/projects/ProjectAccessoryView.h"

#include "controls/editors/ProjectDiscountControl.h"
#include "controls/editors/ProjectRateEditor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

using namespace Qt::StringLiterals;

ProjectAccessoryView::ProjectAccessoryView(TakeValue takeValue, QWidget *parent)
    : QWidget(parent)
    , m_takeValue(std::move(takeValue))
    , m_notes(new ZYRRaisedTextEditor(this))
    , m_rate(new ProjectRateEditor(this))
    , m_discountSwitch(new QCheckBox(tr("Discount"), this))
    , m_discount(new ProjectDiscountControl(this))
    , m_type(new QButtonGroup(this))
    , m_calendars(new QComboBox(this))
{
    setObjectName(u"projectAccessory"_s);
    m_notes->setObjectName(u"notesEditor"_s);
    m_notes->setPlaceholder(tr("Notes"));
    m_rate->setObjectName(u"rateEditor"_s);
    m_rate->setPlaceholder(tr("Rate"));
    m_discountSwitch->setObjectName(u"discountSwitch"_s);
    m_discount->setObjectName(u"projectDiscountControl"_s);
    // The control holds a plain pointer to this pane, which the destructor has to take back.
    m_discount->setProjectController(this);
    m_calendars->setObjectName(u"calendarPopUp"_s);
    m_calendars->setFrame(false);
    auto *work = new QRadioButton(tr("Work"), this);
    auto *estimate = new QRadioButton(tr("Estimate"), this);
    // The button ids are the project's display codes, so idClicked passes a code straight on and
    // populateFields() finds the button by it.
    m_type->addButton(work, ProjectSpec::WorkList);
    m_type->addButton(estimate, ProjectSpec::EstimateList);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    // The notes span both rows, and their column takes the spare width.
    grid->addWidget(m_notes, 0, 0, 2, 1);
    grid->addWidget(new QLabel(tr("Rate:"), this), 0, 1);
    grid->addWidget(m_rate, 0, 2);
    grid->addWidget(m_discountSwitch, 1, 1);
    grid->addWidget(m_discount, 1, 2);
    grid->addWidget(work, 0, 3);
    grid->addWidget(estimate, 1, 3);
    grid->addWidget(m_calendars, 0, 4);
    grid->setColumnStretch(0, 1);
    m_notes->setMinimumHeight(44);
    m_rate->setMinimumSize(70, 22);
    m_discount->setMinimumSize(70, 22);

    connect(m_notes, &ZYRRaisedTextEditor::committed, this, &ProjectAccessoryView::notesCommitted);
    connect(m_rate, &ZYRRaisedTextEditor::committed, this, &ProjectAccessoryView::rateCommitted);
    // clicked and idClicked come from clicks, not from setChecked(), so filling the fields in
    // populateFields() does not report the switch or the list choice as an edit.
    connect(m_discountSwitch, &QCheckBox::clicked, this, &ProjectAccessoryView::discountSwitched);
    connect(m_type, &QButtonGroup::idClicked, this, &ProjectAccessoryView::displayCodeChosen);
    setFieldsBlank();
    setFieldsEnabled(false);
}

ProjectAccessoryView::~ProjectAccessoryView()
{
    // The control is a child widget, deleted by the QWidget base after this class's own part and
    // its controller base are gone. Without this line it would hold a dangling pointer in the
    // meantime.
    m_discount->setProjectController(nullptr);
}

void ProjectAccessoryView::populateFields(const ProjectSpecPtr &project)
{
    // Stored before the fields are filled, because selectedProject() below reads it.
    m_project = project;
    if (!project) {
        setFieldsEnabled(false);
        m_discount->setCurrentProject(std::nullopt);
        return;
    }
    setFieldsEnabled(true);
    m_discountSwitch->setChecked(project->projectDiscounted() != 0);
    m_notes->setValue(project->projectNotes());
    m_rate->setValue(double(project->projectRate()));
    m_discount->setCurrentProject(selectedProject());
    // A code without a button gives null, and the earlier choice then stays checked.
    if (QAbstractButton *type = m_type->button(project->projectDisplayCode()))
        type->setChecked(true);
    m_page = project->projectDisplayCodeIdentifier();
}

// Changes shown values only: m_project, the enabled state, the list choice and the discount
// control stay as they are.
void ProjectAccessoryView::setFieldsBlank()
{
    m_discountSwitch->setChecked(false);
    // An empty combo box has no first entry to go back to.
    if (m_calendars->count() > 0)
        m_calendars->setCurrentIndex(0);
    m_notes->setValue(QVariant());
    m_rate->setValue(0);
}

void ProjectAccessoryView::setFieldsEnabled(bool enabled)
{
    m_calendars->setEnabled(enabled);
    m_discountSwitch->setEnabled(enabled);
    m_discount->setEnabled(enabled);
    for (QAbstractButton *button : m_type->buttons())
        button->setEnabled(enabled);
    // The two text editors are made read-only rather than disabled.
    m_notes->setEditable(enabled);
    m_rate->setEditable(enabled);
}

std::optional<ProjectEditingController::Project> ProjectAccessoryView::selectedProject() const
{
    if (!m_project)
        return std::nullopt;
    // Built anew on each call from the held copy, so the discount rate is the one last given to
    // populateFields().
    return Project{m_project->uniqueIdentifier(), m_project->clientIdentifier(), m_project->projectDiscountRate()};
}

bool ProjectAccessoryView::takeValue(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key)
{
    // Calling an empty std::function throws, hence the test first; false means no handler or one
    // that refused. The ids come from the caller, not from m_project.
    return m_takeValue && m_takeValue(projectId, clientId, value, key);
}
