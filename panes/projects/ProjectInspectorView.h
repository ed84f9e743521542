#pragma once

#include "transfer/projects/ProjectSpec.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QLineEdit;
class QTextEdit;
class QToolButton;

// The pop-up inspector of the selected project: name, number, start and due dates with
// their date pickers, status and notes, and the calendar it is linked to and whether it
// syncs, with a button that asks for the sync sheet. A finished edit of a field goes out through the
// edit callback, without undo; the fields show the copy the list hands in.
class ProjectInspectorView : public QWidget
{
    Q_OBJECT

public:
    // Sends one value of the shown project.
    using Edit = std::function<void(const QString &key, const QVariant &value)>;

    enum Tag { NameTag = 1, StartDateTag = 2, DueDateTag = 3, NotesTag = 4, NumberTag = 5 };

    explicit ProjectInspectorView(Edit edit, QWidget *parent = nullptr);

    // The field a column's cell opens: its tag, 1 (the name) for any other column.
    static int editablePropertyTagForIdentifier(const QString &identifier);

    ProjectSpecPtr project() const { return m_project; }
    // Shows the copy; a field being edited keeps its text.
    void setProject(const ProjectSpecPtr &project);
    // The field of the tag; the notes for 4.
    QWidget *fieldWithTag(int tag) const;
    QTextEdit *notesTextView() const { return m_notes; }
    QToolButton *startDateButton() const { return m_startButton; }
    QToolButton *dueDateButton() const { return m_dueButton; }
    QLabel *calendarLabel() const { return m_calendar; }
    QPushButton *syncOptionsButton() const { return m_syncOptions; }
    // Whether the sync sheet can open: calendar sync is there.
    void setSyncOptionsAvailable(bool available);
    // Sends what the fields hold that the copy does not.
    void commitEditing();

Q_SIGNALS:
    void syncOptionsRequested();

protected:
    // Closing the pop-up keeps what was typed.
    void hideEvent(QHideEvent *event) override;

private:
    void commitText(QLineEdit *field, const QString &key);
    void commitDate(QLineEdit *field, const QString &key);
    void showDatePicker(QToolButton *button, const QString &key);
    void fill();

    Edit m_edit;
    ProjectSpecPtr m_project;
    QLineEdit *m_name;
    QLineEdit *m_number;
    QLineEdit *m_start;
    QLineEdit *m_due;
    QToolButton *m_startButton;
    QToolButton *m_dueButton;
    QComboBox *m_status;
    QTextEdit *m_notes;
    QLabel *m_calendar;
    QPushButton *m_syncOptions;
    bool m_syncOptionsAvailable = false;
};
