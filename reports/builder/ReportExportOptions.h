#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;

// What the text export writes: the summary's text, or the tab-separated records of the
// kinds chosen. OK stays off while records are chosen without a kind.
class ReportExportOptions : public QDialog
{
    Q_OBJECT

public:
    struct Choice
    {
        bool summary = true;
        bool clients = true;
        bool projects = true;
        bool jobEvents = true;
        bool anyRecords() const { return clients || projects || jobEvents; }
    };

    explicit ReportExportOptions(QWidget *parent = nullptr);

    Choice choice() const;
    void setChoice(const Choice &choice);

    QRadioButton *summaryButton() const { return m_summary; }
    QRadioButton *recordsButton() const { return m_records; }
    QCheckBox *clientsBox() const { return m_clients; }
    QCheckBox *projectsBox() const { return m_projects; }
    QCheckBox *jobEventsBox() const { return m_jobEvents; }
    QPushButton *okButton() const { return m_ok; }

private:
    void refresh();

    QRadioButton *m_summary;
    QRadioButton *m_records;
    QCheckBox *m_clients;
    QCheckBox *m_projects;
    QCheckBox *m_jobEvents;
    QPushButton *m_ok;
};
