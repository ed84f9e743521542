#pragma once

#include "spec/jobevents/JobEventGroupSpec.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;

// The fields under the job event outline: the selected event's kind, time, taxes, markup
// and notes. They show the list's copy as the service last sent it; a group has no taxes
// or markup of its own, and no selection blanks them.
class JobEventInspectorView : public QWidget
{
    Q_OBJECT

public:
    explicit JobEventInspectorView(QWidget *parent = nullptr);

    // The event's values; null blanks the fields.
    void populateFields(const JobEventGroupSpecPtr &jobEvent);

    QComboBox *typePopUp() const { return m_type; }
    QLabel *timeField() const { return m_time; }
    QLabel *taxesField() const { return m_taxes; }
    QLabel *markupField() const { return m_markup; }
    QCheckBox *taxableSwitch() const { return m_taxable; }
    QCheckBox *markupSwitch() const { return m_markupSwitch; }
    QCheckBox *nonBillableSwitch() const { return m_nonBillable; }
    QPlainTextEdit *notesView() const { return m_notes; }

private:
    QComboBox *m_type = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_taxes = nullptr;
    QLabel *m_markup = nullptr;
    QCheckBox *m_taxable = nullptr;
    QCheckBox *m_markupSwitch = nullptr;
    QCheckBox *m_nonBillable = nullptr;
    QPlainTextEdit *m_notes = nullptr;
};
