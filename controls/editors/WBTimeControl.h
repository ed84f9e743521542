#pragma once

#include "controls/editors/ValueCellRules.h"
#include "controls/editors/ValueControlControllers.h"

#include <QDateTime>
#include <QPointer>
#include <QSpinBox>
#include <QWidget>

#include <array>
#include <optional>

class QLineEdit;

// A drawn control of one or two value cells on a white ground; the cell being edited is
// raised with a shadow and a blue frame and edited in a frameless line edit over it.
// This class edits the hours and minutes of the selected job events; the tax, markup
// and discount controls derive from it. The optional stepper works on the selected cell.
class WBTimeControl : public QWidget
{
    Q_OBJECT

public:
    explicit WBTimeControl(QWidget *parent = nullptr);
    ~WBTimeControl() override;

    void setController(JobEventEditingController *controller) { m_controller = controller; }
    void setStepper(QSpinBox *stepper);
    QSpinBox *stepper() const { return m_stepper; }

    // Shows the event's values; the stepper is brought up to date too when `resetStepper`.
    virtual void setCurrentEvent(const std::optional<ValueCellRules::Event> &event, bool resetStepper);
    const std::optional<ValueCellRules::Event> &currentEvent() const { return m_currentEvent; }
    int hour() const { return m_hour; }
    int minute() const { return m_minute; }
    int selected() const { return m_selected; }
    bool isUsingFieldEditor() const { return m_editing; }
    double stepperMidValue() const { return m_stepperMidValue; }
    const ValueCellRules &rules() const { return m_rules; }

    // Shows the values in the cells and brings the stepper up to date.
    virtual void updateTime();
    void setSelected(int cell);
    void setHour(int hours) { writeValue(0, hours); }
    void setMinute(int minutes) { writeValue(1, minutes); }

    void editCell(int cell);
    // Ends the edit without taking the typed text.
    void editOff();
    void setCellsEnabled(bool enabled);
    bool cellsEnabled() const { return m_cellsEnabled; }

    QString cellText(int cell) const { return m_cellText.at(cell); }
    QRectF cellRect(int cell) const { return m_rects.at(cell); }
    static QColor editingFrameColor();

    // "hh:mm" of the shown hours and minutes.
    QString time() const;
    QDateTime date() const { return m_currentDate; }
    void setDate(const QDateTime &date);
    int second() const { return m_currentDate.time().second(); }
    void setSecond(int second);

    // The line edit that edits the selected cell (tests type into it).
    QLineEdit *fieldEditor() const { return m_editor; }

Q_SIGNALS:
    // A cell's value changed by an edit (the end of an edit that committed).
    void controlTextDidEndEditing();
    // Return in a cell.
    void action();

protected:
    WBTimeControl(ValueCellRules::Kind kind, QWidget *parent);

    // Writes a committed or stepped value of a cell to the events (or the project).
    virtual void writeValue(int cell, double value);
    // Sends a value within the cell's limit to the selected events; writeValue() has shown it.
    virtual void sendValue(int cell, int value);
    // Where editing goes after an edit of `cell` ended with `movement`.
    virtual ValueCellRules::Step stepAfterMovement(int cell, std::optional<int> movement) const { return m_rules.afterMovement(cell, movement); }
    // Tab past the last cell (or Backtab before the first, when the step says so): the next
    // widget of the window's focus chain.
    virtual void moveToNextKeyView(int cell);
    virtual double cellValue(int cell) const;
    // The largest value a cell writes and its stepper reaches.
    virtual double cellLimit(int cell) const { return m_rules.limit(cell).value_or(500); }
    virtual bool mayEditCell(int cell);
    virtual bool hasSubject() const { return m_currentEvent.has_value(); }
    virtual void layoutCells(const QSizeF &size);
    virtual bool drawsSeparator() const { return true; }
    virtual Qt::Alignment cellAlignment() const { return Qt::AlignHCenter; }

    void setCellText(int cell, const QString &text);
    bool isEditingCell(int cell) const { return m_editing && m_selected == cell; }
    std::array<QRectF, 2> &rects() { return m_rects; }
    void endEditing(std::optional<int> movement);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override { mousePressEvent(event); }
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    JobEventEditingController *m_controller = nullptr;
    std::optional<ValueCellRules::Event> m_currentEvent;
    double m_stepperMidValue = 0;

private:
    bool acceptNewValueInSelectedCell();
    bool filterKey(QKeyEvent *event);
    // Whether the edited cell takes a change of its text, however the text arrives.
    bool allowsChange(const QString &text, int start, int length, const QString &replacement);
    void setStepperValue(double value);
    void showCellValues();

    ValueCellRules m_rules;
    QDateTime m_currentDate;
    std::array<QString, 2> m_cellText;
    std::array<QRectF, 2> m_rects;
    QRectF m_colonRect;
    int m_selected = -1;
    bool m_editing = false;
    bool m_cellsEnabled = true;
    QLineEdit *m_editor = nullptr;
    QPointer<QSpinBox> m_stepper;
    int m_hour = 0;
    int m_minute = 0;
};
