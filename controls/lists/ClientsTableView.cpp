/*
 * Draws the selection itself, as one gradient per run of adjacent selected rows, and lets the base
 * class paint the cells on top. The constructor saves the platform's highlight colour in
 * m_selection and then makes the palette's highlight transparent, so the base class does not cover
 * the gradient. Each paint derives its colours from m_selection and from whether the table is
 * active.
 */
#include "controls/lists/ClientsTableView.h"

#include "controls/drawing/Drawing.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

QColor grey(const QColor &colour)
{
    const int g = qGray(colour.rgb());
    return QColor(g, g, g, colour.alpha());
}

} // namespace

ClientsTableView::ClientsTableView(QWidget *parent, Defaults *defaults)
    : ClientsTableView(u"ClientsSavedTableView"_s, {u"displayBalance"_s, u"displayNumberOverdueInvoices"_s}, parent, defaults)
{
}

ClientsTableView::ClientsTableView(const QString &defaultsKey, const QStringList &hiddenOnFirstLaunch, QWidget *parent, Defaults *defaults)
    : PersistentColumnsTableView(parent, defaults)
{
    columns().setDefaultsKey(defaultsKey);
    columns().setHiddenOnFirstLaunch(hiddenOnFirstLaunch);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells draw plainly over the table's own selection gradient.
    m_selection = palette().color(QPalette::Active, QPalette::Highlight);
    // Changed only after m_selection has been read, which would otherwise hold the transparent
    // colour.
    QPalette plain = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        plain.setColor(group, QPalette::Highlight, Qt::transparent);
        plain.setColor(group, QPalette::HighlightedText, plain.color(group, QPalette::Text));
    }
    setPalette(plain);
    // The table keeps its width: the name column gives up what a shown column takes.
    connect(&columns(), &PersistentColumnsKeeper::columnShown, this, [this](int, int width) {
        const PersistentColumns all = columns().allColumns();
        for (int logical = 0; logical < all.size(); ++logical) {
            // With a minimum of 30, showing an 80-wide column takes a 200-wide name column to 120,
            // but a 100-wide one stops at 30.
            if (all.at(logical).identifier == u"displayClientName"_s)
                horizontalHeader()->resizeSection(logical, qMax(horizontalHeader()->minimumSectionSize(), horizontalHeader()->sectionSize(logical) - width));
        }
    });
}

// Works in HSV: saturation 0.5 and value 0.8 give a top of 0.38 and 1.0 (capped) and a bottom of
// 0.62 and 0.755. Alpha is carried through.
ClientsTableView::SelectionColors ClientsTableView::selectionColors(const QColor &selection, bool active)
{
    const QColor base = selection.toHsv();
    const float h = base.hsvHueF(), s = base.hsvSaturationF(), v = base.valueF(), a = base.alphaF();
    QColor top = QColor::fromHsvF(h, qMax(0.0f, s - 0.12f), qMin(1.0f, v + 0.3f), a);
    // A nearly grey selection gets no added saturation, which would tint the bottom of the
    // gradient.
    QColor bottom = QColor::fromHsvF(h, s <= 0.04f ? 0.0f : qMin(1.0f, s + 0.12f), qMax(0.0f, v - 0.045f), a);
    QColor line = selection;
    if (!active) {
        line = grey(line);
        top = grey(top);
        bottom = grey(bottom);
    }
    return {line.toRgb(), top.toRgb(), bottom.toRgb()};
}

void ClientsTableView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // An empty table draws only its background and the message; the base class's painting is
    // skipped.
    if (model() && model()->rowCount(rootIndex()) == 0) {
        painter.fillRect(event->rect(), viewport()->palette().color(viewport()->backgroundRole()));
        QFont font = this->font();
        font.setPointSize(16);
        painter.setFont(font);
        painter.setPen(QColor(Qt::lightGray));
        painter.drawText(viewport()->rect(), Qt::AlignCenter, tr("Clients"));
        return;
    }
    // A focused child, such as an open cell editor, also counts as the table being active.
    const bool active = isActiveWindow() && (hasFocus() || isAncestorOf(QApplication::focusWidget()));
    const SelectionColors colors = selectionColors(m_selection, active);
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    for (int row = 0; row < rows; ++row) {
        if (!selectionModel() || !selectionModel()->isRowSelected(row, rootIndex()))
            continue;
        // If rows 2 to 4 are selected, last reaches 4, one rectangle covers all three, and the
        // outer loop resumes at 5.
        int last = row;
        while (last + 1 < rows && selectionModel()->isRowSelected(last + 1, rootIndex()))
            ++last;
        const QRect run(0, rowViewportPosition(row), viewport()->width(), rowViewportPosition(last) + rowHeight(last) - rowViewportPosition(row));
        painter.fillRect(QRect(run.left(), run.top(), run.width(), 1), colors.line);
        Drawing::fillVerticalGradient(painter, QRectF(run.adjusted(0, 1, 0, 0)), colors.top, colors.bottom);
        row = last;
    }
    // The base class paints on the same viewport, and a paint device takes one active painter at a
    // time.
    painter.end();
    PersistentColumnsTableView::paintEvent(event);
}
