#pragma once

#include "controls/editors/ValueControlControllers.h"
#include "transfer/projects/ProjectSpec.h"

#include <QWidget>

#include <functional>

class ProjectDiscountControl;
class ProjectRateEditor;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class ZYRRaisedTextEditor;

// The pane under the project table: the selected project's notes and rate, its discount
// switch and rate, and whether its work or its estimate events are listed. Edits leave
// through the signals and the discount control's editing controller; the pane shows the
// copy it is given.
class ProjectAccessoryView
    : public QWidget
    , public ProjectEditingController
{
    Q_OBJECT

public:
    using TakeValue = std::function<bool(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key)>;

    // `takeValue` is the discount control's edit.
    explicit ProjectAccessoryView(TakeValue takeValue, QWidget *parent = nullptr);
    ~ProjectAccessoryView() override;

    // The project's values, the fields enabled; null blanks and disables them.
    void populateFields(const ProjectSpecPtr &project);
    void setFieldsBlank();
    void setFieldsEnabled(bool enabled);

    ZYRRaisedTextEditor *notesEditor() const { return m_notes; }
    ProjectRateEditor *rateEditor() const { return m_rate; }
    QCheckBox *discountSwitch() const { return m_discountSwitch; }
    ProjectDiscountControl *discountControl() const { return m_discount; }
    QButtonGroup *projectTypeControl() const { return m_type; }
    // "work" or "estimate": the list the shown project's events come from.
    QString displayPage() const { return m_page; }

    // ProjectEditingController
    std::optional<Project> selectedProject() const override;
    bool takeValue(const QString &projectId, const QString &clientId, const QVariant &value, const QString &key) override;

Q_SIGNALS:
    void notesCommitted(const QVariant &notes);
    void rateCommitted(const QVariant &rate);
    void discountSwitched(bool on);
    void displayCodeChosen(int code);

private:
    TakeValue m_takeValue;
    ProjectSpecPtr m_project;
    ZYRRaisedTextEditor *m_notes;
    ProjectRateEditor *m_rate;
    QCheckBox *m_discountSwitch;
    ProjectDiscountControl *m_discount;
    QButtonGroup *m_type;
    QComboBox *m_calendars;
    QString m_page = QStringLiteral("work");
};
