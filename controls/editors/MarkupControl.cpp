#include "controls/editors/MarkupControl.h"

using namespace Qt::StringLiterals;

namespace {
// Beyond it the cell is not refreshed; the value is still written.
constexpr double shownMarkupBound = 500;
} // namespace

MarkupControl::MarkupControl(QWidget *parent)
    : TaxControl(ValueCellRules::Kind::Markup, parent)
{
}

void MarkupControl::layoutCells(const QSizeF &size)
{
    rects()[0] = QRectF(3.5, 3, size.width() - 14.5, size.height() - 12);
}

void MarkupControl::setCurrentEvent(const std::optional<ValueCellRules::Event> &event, bool)
{
    m_currentEvent = event;
    m_markupRate = event ? event->markupRate : 0;
    updateTime();
}

double MarkupControl::cellValue(int) const
{
    return m_markupRate;
}

void MarkupControl::writeValue(int, double value)
{
    // A non-finite markup would poison every total it enters.
    if (!rules().writes(value))
        return;
    m_markupRate = value;
    if (value >= 0 && value <= shownMarkupBound)
        setCellText(0, rules().cellText(value));
    writeToSelectedEvents(u"markupRate"_s, value);
}
