#pragma once

#include "controls/editors/WBTimeControl.h"

// Edits the two tax rates (percent) of the selected job events.
class TaxControl : public WBTimeControl
{
    Q_OBJECT

public:
    explicit TaxControl(QWidget *parent = nullptr);

    void setCurrentEvent(const std::optional<ValueCellRules::Event> &event, bool resetStepper) override;
    float tax1() const { return m_tax1; }
    float tax2() const { return m_tax2; }
    void setHour(float tax1) { writeValue(0, tax1); }
    void setMinute(float tax2) { writeValue(1, tax2); }

protected:
    TaxControl(ValueCellRules::Kind kind, QWidget *parent);

    void writeValue(int cell, double value) override;
    double cellValue(int cell) const override;
    bool mayEditCell(int cell) override;
    void layoutCells(const QSizeF &size) override;
    bool drawsSeparator() const override { return false; }
    Qt::Alignment cellAlignment() const override { return Qt::AlignLeft; }
    // Sends a number under the key to every selected job event but the groups.
    void writeToSelectedEvents(const QString &key, double value);
    // A group's rates are its children's: it has none to show or write.
    static bool hasOwnRates(const ValueCellRules::Event &event) { return event.type != 5; }

private:
    float m_tax1 = 0;
    float m_tax2 = 0;
};
