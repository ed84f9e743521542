/*
 * Shows and edits two tax rates side by side, and gives the controls built on it their way of
 * writing to the selected events. setCurrentEvent() loads the rates, and writeValue() checks a new
 * one, refreshes the cell and passes it to writeToSelectedEvents().
 */
#include "controls/editors/TaxControl.h"

using namespace Qt::StringLiterals;

TaxControl::TaxControl(QWidget *parent)
    : TaxControl(ValueCellRules::Kind::Tax, parent)
{
}

TaxControl::TaxControl(ValueCellRules::Kind kind, QWidget *parent)
    : WBTimeControl(kind, parent)
{
    for (int cell = 0; cell < rules().numberOfCells(); ++cell)
        setCellText(cell, rules().cellText(0));
}

void TaxControl::layoutCells(const QSizeF &size)
{
    // A width of 200 gives cells of 92.75: the first spans 3.5 to 96.25, the second 100.25 to 193.
    const qreal c = (size.width() - 14.5) / 2;
    rects()[0] = QRectF(3.5, 3, c, size.height() - 12);
    rects()[1] = QRectF(c + 7.5, 3, c, size.height() - 12);
}

void TaxControl::setCurrentEvent(const std::optional<ValueCellRules::Event> &event, bool)
{
    m_currentEvent = event;
    const bool own = event && hasOwnRates(*event);
    m_tax1 = own ? event->tax1 : 0;
    m_tax2 = own ? event->tax2 : 0;
    updateTime();
}

double TaxControl::cellValue(int cell) const
{
    return cell == 0 ? m_tax1 : m_tax2;
}

bool TaxControl::mayEditCell(int)
{
    // Editing is not refused here; the call is used to fetch the event selected now.
    if (m_controller)
        m_currentEvent = m_controller->selectedJobEvent();
    return true;
}

void TaxControl::writeValue(int cell, double value)
{
    (cell == 0 ? m_tax1 : m_tax2) = float(value);
    // The limit is dereferenced unchecked, which holds for the tax kind. A kind without a limit
    // has to override this method, as the markup control does.
    if (!rules().writes(value) || value > *rules().limit(cell))
        return;
    m_stepperMidValue = value;
    if (!isEditingCell(cell))
        setCellText(cell, rules().cellText(value));
    writeToSelectedEvents(cell == 0 ? u"tax1"_s : u"tax2"_s, value);
}

void TaxControl::writeToSelectedEvents(const QString &key, double value)
{
    if (!m_controller)
        return;
    for (const ValueCellRules::Event &event : m_controller->selectedJobEvents()) {
        // Rates are kept in single precision; an event already at the value takes no edit
        // (nor an undo step).
        const double current = key == u"tax1"_s ? event.tax1 : key == u"tax2"_s ? event.tax2 : event.markupRate;
        // Both sides are cut to float, since 8.1 kept in single precision differs from 8.1 as a
        // double and would count as a change.
        if (hasOwnRates(event) && float(current) != float(value))
            m_controller->takeValue(event.identifier, event.parentIdentifier, value, key);
    }
}
