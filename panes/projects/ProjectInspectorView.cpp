/*
 * Builds a form over one project copy and turns finished edits into key and value pairs for the
 * edit callback. The copy comes in through setProject and fill paints it into the widgets; edits
 * leave through commitText, commitDate, the status box and the date picker. The modified flags of
 * the line edits and of the notes document mark typing that fill must not replace. Notes have no
 * finished signal connected here, so they go out only in commitEditing, which hiding the view also
 * runs.
 */
#include "panes/projects/ProjectInspectorView.h"

#include "panes/ZYRPopUpCalendarController.h"
#include "panes/projects/ProjectListModel.h"
#include "transfer/calendar/CalendarLinkHooks.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Each string is both the key read with valueForKey and the key handed to the edit callback, so
// the two uses have to change together.
const QString NameField = u"projectName"_s;
const QString NumberField = u"projectNumber"_s;
const QString StartField = u"projectStartDate"_s;
const QString DueField = u"projectDueDate"_s;
const QString NotesField = u"projectNotes"_s;
const QString StatusField = u"projectStatus"_s;

} // namespace

ProjectInspectorView::ProjectInspectorView(Edit edit, QWidget *parent)
    : QWidget(parent)
    , m_edit(std::move(edit))
    , m_name(new QLineEdit(this))
    , m_number(new QLineEdit(this))
    , m_start(new QLineEdit(this))
    , m_due(new QLineEdit(this))
    , m_startButton(new QToolButton(this))
    , m_dueButton(new QToolButton(this))
    , m_status(new QComboBox(this))
    , m_notes(new QTextEdit(this))
    , m_calendar(new QLabel(this))
    , m_syncOptions(new QPushButton(tr("Calendar Sync…"), this))
{
    setObjectName(u"projectInspector"_s);
    m_name->setObjectName(u"projectName"_s);
    m_number->setObjectName(u"projectNumber"_s);
    m_start->setObjectName(u"projectStartDate"_s);
    m_due->setObjectName(u"projectDueDate"_s);
    m_notes->setObjectName(u"projectNotes"_s);
    // Notes are sent with toPlainText, so pasted formatting would be shown here but lost on
    // sending.
    m_notes->setAcceptRichText(false);
    m_notes->setFixedHeight(70);
    // The index in the box is used as the status value itself, so the order of statusNames has to
    // follow the values of projectStatus.
    m_status->addItems(ProjectListModel::statusNames());
    for (QToolButton *button : {m_startButton, m_dueButton}) {
        button->setText(u"\u25BE"_s);
        button->setToolTip(tr("Choose a Date"));
    }
    m_startButton->setObjectName(u"startDatePicker"_s);
    m_dueButton->setObjectName(u"dueDatePicker"_s);
    auto *form = new QFormLayout(this);
    form->setContentsMargins(8, 8, 8, 8);
    const auto dateRow = [](QLineEdit *field, QToolButton *button) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(field, 1);
        row->addWidget(button);
        return row;
    };
    form->addRow(tr("Project:"), m_name);
    form->addRow(tr("Number:"), m_number);
    form->addRow(tr("Start:"), dateRow(m_start, m_startButton));
    form->addRow(tr("Due:"), dateRow(m_due, m_dueButton));
    form->addRow(tr("Status:"), m_status);
    form->addRow(tr("Notes:"), m_notes);
    m_calendar->setObjectName(u"projectCalendar"_s);
    m_syncOptions->setObjectName(u"projectSyncOptions"_s);
    // Keeps Return in a line edit from pressing this button when the form sits in a dialog.
    m_syncOptions->setAutoDefault(false);
    auto *calendarRow = new QHBoxLayout;
    calendarRow->setContentsMargins(0, 0, 0, 0);
    calendarRow->addWidget(m_calendar, 1);
    calendarRow->addWidget(m_syncOptions);
    form->addRow(tr("Calendar:"), calendarRow);
    connect(m_syncOptions, &QPushButton::clicked, this, &ProjectInspectorView::syncOptionsRequested);
    setMinimumWidth(280);

    connect(m_name, &QLineEdit::editingFinished, this, [this] { commitText(m_name, NameField); });
    connect(m_number, &QLineEdit::editingFinished, this, [this] { commitText(m_number, NumberField); });
    connect(m_start, &QLineEdit::editingFinished, this, [this] { commitDate(m_start, StartField); });
    connect(m_due, &QLineEdit::editingFinished, this, [this] { commitDate(m_due, DueField); });
    // activated fires only for a choice by the user, so setCurrentIndex in fill sends nothing. It
    // fires as well when the same entry is picked again, hence the comparison.
    connect(m_status, &QComboBox::activated, this, [this](int status) {
        if (m_project && status != m_project->projectStatus())
            m_edit(StatusField, status);
    });
    connect(m_startButton, &QToolButton::clicked, this, [this] { showDatePicker(m_startButton, StartField); });
    connect(m_dueButton, &QToolButton::clicked, this, [this] { showDatePicker(m_dueButton, DueField); });
}

int ProjectInspectorView::editablePropertyTagForIdentifier(const QString &identifier)
{
    // These are the tags fieldWithTag switches on, so a new field needs an entry in both places.
    static const QHash<QString, int> tags{
        {NameField, NameTag}, {StartField, StartDateTag}, {DueField, DueDateTag}, {NotesField, NotesTag}, {NumberField, NumberTag}};
    return tags.value(identifier, NameTag);
}

QWidget *ProjectInspectorView::fieldWithTag(int tag) const
{
    // NameTag has no case of its own: it and unknown tags end at the name field, so callers can
    // set the focus without a null check.
    switch (tag) {
    case StartDateTag:
        return m_start;
    case DueDateTag:
        return m_due;
    case NotesTag:
        return m_notes;
    case NumberTag:
        return m_number;
    default:
        return m_name;
    }
}

void ProjectInspectorView::setSyncOptionsAvailable(bool available)
{
    m_syncOptionsAvailable = available;
    fill();
}

void ProjectInspectorView::setProject(const ProjectSpecPtr &project)
{
    m_project = project;
    fill();
}

void ProjectInspectorView::fill()
{
    const bool shown = m_project != nullptr;
    for (QWidget *field : std::initializer_list<QWidget *>{m_name, m_number, m_start, m_due, m_startButton, m_dueButton, m_status, m_notes})
        field->setEnabled(shown);
    // What the user typed and has not sent yet stays.
    const auto show = [](QLineEdit *field, const QString &text) {
        // setText also resets the modified flag, so a field painted here counts as untouched.
        if (!field->isModified())
            field->setText(text);
    };
    show(m_name, shown ? m_project->projectName() : QString());
    show(m_number, shown ? m_project->projectNumber() : QString());
    show(m_start, shown ? ProjectListModel::shortDateText(m_project->projectStartDate()) : QString());
    show(m_due, shown ? ProjectListModel::shortDateText(m_project->projectDueDate()) : QString());
    // An index of -1 leaves the box without a chosen entry.
    m_status->setCurrentIndex(shown ? m_project->projectStatus() : -1);
    m_syncOptions->setEnabled(shown && m_syncOptionsAvailable);
    QString calendar;
    if (shown && !m_project->calendarIdentifier().isEmpty()) {
        // The name the linked calendar has now wins; the name kept in the project is used only
        // when the lookup finds no calendar.
        const JUVCalendarPtr link = CalendarLinkHooks::current().calendarWithId(m_project->calendarIdentifier());
        calendar = link ? link->calendarName() : m_project->calendarName();
    }
    if (!shown)
        m_calendar->clear();
    else if (calendar.isEmpty())
        m_calendar->setText(tr("None"));
    else
        m_calendar->setText(m_project->syncWithiCal() ? tr("%1, synced").arg(calendar) : tr("%1, not synced").arg(calendar));
    if (!m_notes->document()->isModified()) {
        m_notes->setPlainText(shown ? m_project->projectNotes() : QString());
        // Text loaded here must not count as typing, or the next fill would leave it standing for
        // another project.
        m_notes->document()->setModified(false);
    }
}

void ProjectInspectorView::commitText(QLineEdit *field, const QString &key)
{
    // No longer the user's typing once sent: a refused edit shows the stored text again.
    field->setModified(false);
    if (m_project && field->text() != m_project->valueForKey(key).toString())
        m_edit(key, field->text());
}

void ProjectInspectorView::commitDate(QLineEdit *field, const QString &key)
{
    if (!m_project)
        return;
    const QDateTime stored = m_project->valueForKey(key).toDateTime();
    // Only the trimmed text is compared and parsed, so spaces around an unchanged date send
    // nothing.
    const QString text = field->text().trimmed();
    field->setModified(false);
    // Comparing the shown text rather than the dates means that a field left alone does not send a
    // rewritten date.
    if (text == ProjectListModel::shortDateText(stored))
        return;
    if (text.isEmpty()) {
        m_edit(key, QVariant());
        return;
    }
    // The default locale decides the order of day and month, so the same digits can be read as
    // different dates under another locale.
    const QDate date = QLocale().toDate(text, QLocale::ShortFormat);
    // An unreadable date changes nothing: the field shows the stored one again.
    if (!date.isValid()) {
        field->setText(ProjectListModel::shortDateText(stored));
        return;
    }
    // Only the day changes. With 5 March 14:30 stored and 7 March typed, 7 March 14:30 local time
    // is sent; with nothing stored, the time is midnight.
    m_edit(key, QDateTime(date, stored.isValid() ? stored.toLocalTime().time() : QTime(0, 0)));
}

// The status is missing here because its choice is sent at once. Text that was sent before is not
// sent again once the copy holds it, since each commit compares with the copy.
void ProjectInspectorView::commitEditing()
{
    commitText(m_name, NameField);
    commitText(m_number, NumberField);
    commitDate(m_start, StartField);
    commitDate(m_due, DueField);
    if (m_project && m_notes->toPlainText() != m_project->projectNotes())
        m_edit(NotesField, m_notes->toPlainText());
    m_notes->document()->setModified(false);
}

void ProjectInspectorView::hideEvent(QHideEvent *event)
{
    commitEditing();
    QWidget::hideEvent(event);
}

// The picker gets functions instead of a date, and both look at m_project when they run, because
// another project or none may be shown by then. The button's geometry is relative to this view,
// its parent, which is why this is passed along with it.
void ProjectInspectorView::showDatePicker(QToolButton *button, const QString &key)
{
    ZYRPopUpCalendarController::sharedPopUpCalendarController().showDatePickerOnView(
        this, button->geometry(), [this, key] { return m_project ? m_project->valueForKey(key).toDateTime() : QDateTime(); },
        [this, key](const QDateTime &date) {
            if (m_project)
                m_edit(key, date);
        });
}
