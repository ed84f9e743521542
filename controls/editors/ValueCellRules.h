#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The text movement a field editor reports when an edit ends ("NSTextMovement").
enum class TextMovement { Other = 0, Return = 16, Tab = 17, Backtab = 18 };

// The rules of the drawn value controls, apart from any widget: how many cells each
// kind has, their limits, which typing the cells take, which typed value is accepted,
// which value is written and where editing goes after a movement key.
class ValueCellRules
{
public:
    enum class Kind { Time, Tax, Markup, Discount };

    explicit ValueCellRules(Kind kind)
        : m_kind(kind)
    {
    }
    Kind kind() const { return m_kind; }

    int numberOfCells() const { return m_kind == Kind::Time || m_kind == Kind::Tax ? 2 : 1; }
    // Upper bound of the value a cell accepts; none for the markup.
    std::optional<double> limit(int cell) const;

    // Whether the cell takes the change of `text`: time cells take digits only, at most
    // two typed (longer hours come from the stepper), judged on the resulting text so a
    // three-digit value can still be overtyped; the number cells take any short change.
    bool allowsChange(const QString &text, int start, int length, const QString &replacement) const;
    static QString changedText(const QString &text, int start, int length, const QString &replacement);

    // The value a finished edit of `text` commits, or nothing when it is refused: above
    // the limit, not a number, or equal to the cell's `current` value.
    std::optional<double> acceptedValue(int cell, const QString &text, double current) const;
    // Whether a value may be written to the events (or the project).
    bool writes(double value) const;
    // The cell's text for a value: "%02d" for time, "0.000" for the number cells.
    QString cellText(double value) const;

    // What editing does after an edit of `cell` ended with `movement` (none: the edit
    // ended without a movement report).
    struct Step
    {
        enum Action { Nothing, EditCell, SelectNone, NextKeyView, SendAction };
        Action action = Nothing;
        int cell = -1;
        bool operator==(const Step &) const = default;
    };
    Step afterMovement(int cell, std::optional<int> movement) const;

    // One selected job event as the time control sees it.
    struct Event
    {
        QString identifier;
        QString parentIdentifier;
        int type = 0; // 0 timed, 1 flat rate, 2 quantity, 3 payment, 5 group, 6 mileage
        int hours = 0;
        int minutes = 0;
        double quantity = 0;
        float tax1 = 0;
        float tax2 = 0;
        double markupRate = 0;
    };
    struct Write
    {
        QString identifier;
        QString parentIdentifier;
        QString key;
        QVariant value;
        bool operator==(const Write &) const = default;
    };
    // Whether the hours cell shows the time (timed and payment events) or the quantity.
    static bool showsTime(int type) { return type == 0 || type == 3; }
    // Whether the time control edits `cell` of an event of `type` (null: no event).
    static bool editsCell(std::optional<int> type, int cell);
    // The writes of a new hours (cell 0) or minutes (cell 1) value to the selected
    // events. A time edit gives each timed or payment event the new part with its own
    // other part and leaves the rest; a quantity edit (the current event shows a
    // quantity) sets the quantity of the events that show one.
    static QList<Write> timeWrites(int currentType, int cell, int value, const QList<Event> &selected);

private:
    Kind m_kind;
};
