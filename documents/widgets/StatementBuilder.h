#pragma once

#include "documents/statements/StatementGeneratorController.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>

#include <memory>

class CalendarStore;
class ClientSpec;
class JUVTemplate;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class StatementPreviewController;

// The statement sheet, window-modal on the billing window: the client's activities with
// their check boxes, a statement template, a date window and the late fee. OK fills the
// statement and opens its preview; OK and Cancel save the fee choices. One a billing
// window, kept with its settings for the run. Main thread only.
class StatementBuilder : public QDialog
{
    Q_OBJECT

public:
    // The calendar store is the caller's and outlives the sheet.
    StatementBuilder(CalendarStore &calendars, QWidget *parent);
    ~StatementBuilder() override;

    // The sheet of the window (made the first time), prepared and shown; as the document
    // services' statement.
    static StatementBuilder *openForWindow(const std::shared_ptr<ClientSpec> &client, const QList<QVariantMap> &activities, const QDateTime &startDate,
                                           QWidget *window);

    // Before each use: the client, its activities sorted by date and the date window's start.
    void prepare(const std::shared_ptr<ClientSpec> &client, const QList<QVariantMap> &activities, const QDateTime &startDate);
    StatementGeneratorController &generator() { return m_generator; }
    // The library's statement templates; with none, one named "Default" is sent to the
    // service and the unsent default serves meanwhile.
    void refreshTemplates();

    // Why OK is disabled; empty while it is enabled.
    QString reason() const;
    // Fills the statement and opens its preview; null, told in the sheet, when it failed.
    StatementPreviewController *makeStatement();

    QTableWidget *activityTable() const { return m_table; }
    QComboBox *templateMenu() const { return m_templates; }
    QDateEdit *startDateField() const { return m_start; }
    QDateEdit *endDateField() const { return m_end; }
    QCheckBox *restrictToDatesBox() const { return m_restrict; }
    QCheckBox *addLateFeeBox() const { return m_addFee; }
    QComboBox *feeTypeMenu() const { return m_feeType; }
    QLineEdit *feeAmountField() const { return m_feeAmount; }
    QLineEdit *feePercentageField() const { return m_feePercentage; }
    QPushButton *okButton() const { return m_ok; }

Q_SIGNALS:
    void previewOpened(StatementPreviewController *preview);

protected:
    void done(int result) override;

private:
    void fillTable();
    void showSettings();
    // Takes the fields into the settings and enables OK when they make a statement.
    void validate();
    void ok();

    CalendarStore &m_calendars;
    StatementGeneratorController m_generator;
    bool m_askedForDefault = false;
    QTableWidget *m_table;
    QComboBox *m_templates;
    QDateEdit *m_start;
    QDateEdit *m_end;
    QCheckBox *m_restrict;
    QCheckBox *m_addFee;
    QComboBox *m_feeType;
    QLineEdit *m_feeAmount;
    QLineEdit *m_feePercentage;
    QLabel *m_reason;
    QPushButton *m_ok;
    QString m_reasonText;
};
