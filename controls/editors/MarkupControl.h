#pragma once

#include "controls/editors/TaxControl.h"

// Edits the markup (percent) of the selected job events; one cell, no upper limit.
class MarkupControl : public TaxControl
{
    Q_OBJECT

public:
    explicit MarkupControl(QWidget *parent = nullptr);

    void setCurrentEvent(const std::optional<ValueCellRules::Event> &event, bool resetStepper) override;
    double markupRate() const { return m_markupRate; }
    void setHour(double markup) { writeValue(0, markup); }

protected:
    void writeValue(int cell, double value) override;
    double cellValue(int cell) const override;
    void layoutCells(const QSizeF &size) override;

private:
    double m_markupRate = 0;
};
