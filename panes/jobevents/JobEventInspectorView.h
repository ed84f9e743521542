#pragma once

#include "transfer/jobevents/JobEventGroupSpec.h"

#include <QWidget>

class JobEventEditingController;
class MarkupControl;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TaxControl;
class WBTimeControl;
class ZYRRaisedTextEditor;

// The fields of the selected job event, under the outline and in its pop-up inspector: its
// kind, dates, time, taxes, markup and notes. They show the list's copy as the service last
// sent it; a group has no taxes or markup of its own, and no selection blanks them. The
// user's changes leave as signals (the list sends them); the time, tax and markup cells
// write through the list's editing controller.
class JobEventInspectorView : public QWidget
{
    Q_OBJECT

public:
    // Fields by tag, as the pop-up inspector picks the one to edit first.
    enum Tag { NameTag = 1, StartDateTag = 2, EndDateTag = 3, RateTag = 4, TimeTag = 5, NotesTag = 6 };

    explicit JobEventInspectorView(JobEventEditingController *editing = nullptr, QWidget *parent = nullptr);

    // The event's values; null blanks the fields.
    void populateFields(const JobEventGroupSpecPtr &jobEvent);

    QComboBox *typePopUp() const { return m_type; }
    QLabel *timeField() const { return m_time; }
    QLabel *taxesField() const { return m_taxes; }
    QLabel *markupField() const { return m_markup; }
    QCheckBox *taxableSwitch() const { return m_taxable; }
    QCheckBox *markupSwitch() const { return m_markupSwitch; }
    QCheckBox *nonBillableSwitch() const { return m_nonBillable; }
    ZYRRaisedTextEditor *notesView() const { return m_notes; }
    WBTimeControl *timeControl() const { return m_timeControl; }
    TaxControl *taxControl() const { return m_taxControl; }
    MarkupControl *markupControl() const { return m_markupControl; }
    QSpinBox *stepper() const { return m_stepper; }
    QPushButton *startDateButton() const { return m_startDate; }
    QPushButton *endDateButton() const { return m_endDate; }
    QPushButton *calculateButton() const { return m_calculate; }
    // The field that takes the keyboard for the tag.
    QWidget *fieldWithTag(int tag) const;
    // Ends an edit of the notes in progress, committing what was typed.
    void commitEditing();

Q_SIGNALS:
    void typeChosen(int type);
    void taxableChanged(bool on);
    void markupChanged(bool on);
    void nonBillableChanged(bool on);
    // The notes editor committed its text, changed or not, for the event it was edited on.
    void notesCommitted(const QString &identifier, const QString &notes);
    // The date button asks for its picker: "jobEventStartDate" or "jobEventEndDate".
    void datePickerRequested(QPushButton *button, const QString &key);
    void recalculateRequested();

private:
    // The fields a missing event disables.
    QList<QWidget *> fields() const;
    QList<WBTimeControl *> valueControls() const;

    QComboBox *m_type = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_taxes = nullptr;
    QLabel *m_markup = nullptr;
    QCheckBox *m_taxable = nullptr;
    QCheckBox *m_markupSwitch = nullptr;
    QCheckBox *m_nonBillable = nullptr;
    ZYRRaisedTextEditor *m_notes = nullptr;
    WBTimeControl *m_timeControl = nullptr;
    TaxControl *m_taxControl = nullptr;
    MarkupControl *m_markupControl = nullptr;
    QSpinBox *m_stepper = nullptr;
    QPushButton *m_startDate = nullptr;
    QPushButton *m_endDate = nullptr;
    QPushButton *m_calculate = nullptr;
    JobEventEditingController *m_editing = nullptr;
    // The shown event's identifier; empty when none is.
    QString m_shownId;
};
