/*
 * Records the cells of a table as a list of sink calls and builds the QTextTable once the last row
 * is known. The reader opens and closes cells, and endRow moves the finished ones into a row
 * together with its definition. insertInto then works in passes: it places the cells in twips,
 * snaps their edges to one grid shared by the rows, resolves the vertical merges, creates and
 * formats the table, and replays each cell's calls into it. Anything cut to fit the limits sets
 * the truncated flag in the shared context.
 */
#include "foundation/richtext/RtfTableBuilder.h"

#include "foundation/richtext/RtfCursorSink.h"

#include <QTextTable>

#include <algorithm>
#include <map>

namespace {

// Boundaries closer than this (half a point) are one column edge.
constexpr int snapTwips = 10;
// A visible border style without a width is drawn half a point wide.
constexpr int defaultBorderTwips = 10;

// A cell's place in its row before the grid exists. Horizontally merged definitions widen the
// entry before them and get none of their own.
struct Entry
{
    int left;
    int right;
    RtfCellDefinition definition;
    qsizetype cell; // index in the row's cells, -1 for none
};

// An entry after snapping to grid columns. Covered slots stay in the list, so the tests for a
// row's first and last slot still hold; the span is counted in the topmost slot of a merge.
struct Slot
{
    int first;
    int last; // one past the last column
    qsizetype entry;
    int rowSpan = 1;
    bool covered = false;
};

} // namespace

// A cell's content, kept as the calls the reader made, to be replayed into the table
// cell once the table exists.
class RtfTableBuilder::Cell : public RtfTextSink
{
public:
    void insertText(const QString &text, const QTextCharFormat &format) override
    {
        // Neighbouring runs of equal format become one operation, so text arriving in small pieces
        // does not grow the list.
        if (!m_ops.empty() && m_ops.back().kind == Kind::Text && m_ops.back().format == format) {
            m_ops.back().text += text;
        } else {
            m_ops.push_back({Kind::Text, text, format, {}, {}});
        }
        m_hasContent = true;
    }
    void insertImage(const QTextImageFormat &format) override
    {
        m_ops.push_back({Kind::Image, {}, format, {}, {}});
        m_hasContent = true;
    }
    // Paragraph ends and page breaks do not count as content: a cell holding nothing else still
    // reports hasContent() as false.
    void endParagraph(const QTextBlockFormat &block, const QTextCharFormat &chars) override { m_ops.push_back({Kind::EndParagraph, {}, chars, block, {}}); }
    void finish(const QTextBlockFormat &block, const QTextCharFormat &chars) override { m_ops.push_back({Kind::Finish, {}, chars, block, {}}); }
    void pageBreak(const QTextBlockFormat &block, const QTextCharFormat &chars) override { m_ops.push_back({Kind::PageBreak, {}, chars, block, {}}); }
    void insertTable(std::unique_ptr<RtfTableBuilder> table) override
    {
        m_ops.push_back({Kind::Table, {}, {}, {}, std::move(table)});
        m_hasContent = true;
    }

    bool hasContent() const { return m_hasContent; }

    // Works once: nested tables are moved out to the sink and the list is cleared.
    void replay(RtfCursorSink &sink)
    {
        for (Op &op : m_ops) {
            switch (op.kind) {
            case Kind::Text:
                sink.insertText(op.text, op.format.toCharFormat());
                break;
            case Kind::Image:
                sink.insertImage(op.format.toImageFormat());
                break;
            case Kind::EndParagraph:
                sink.endParagraph(op.block, op.format.toCharFormat());
                break;
            case Kind::Finish:
                sink.finish(op.block, op.format.toCharFormat());
                break;
            case Kind::PageBreak:
                sink.pageBreak(op.block, op.format.toCharFormat());
                break;
            case Kind::Table:
                sink.insertTable(std::move(op.table));
                break;
            }
        }
        m_ops.clear();
    }

private:
    enum class Kind : quint8 { Text, Image, EndParagraph, Finish, PageBreak, Table };
    struct Op
    {
        Kind kind;
        QString text;
        // Holds a character or an image format; the kind tells replay which one to convert it back
        // to.
        QTextFormat format;
        QTextBlockFormat block;
        std::unique_ptr<RtfTableBuilder> table;
    };
    std::vector<Op> m_ops;
    bool m_hasContent = false;
};

RtfTableBuilder::RtfTableBuilder(RtfTableContext &context)
    : m_context(context)
{
}

RtfTableBuilder::~RtfTableBuilder() = default;

RtfTextSink &RtfTableBuilder::openCell()
{
    if (!m_cellOpen) {
        // Cells past the limit pour their content into the last one.
        if (m_cells.empty() || m_cells.size() < MaximumColumns)
            m_cells.push_back(std::make_unique<Cell>());
        else
            m_context.truncated = true;
        m_cellOpen = true;
    }
    return *m_cells.back();
}

// Opening first makes a cell mark without any content still count as a cell, which keeps later
// cells in their columns.
void RtfTableBuilder::closeCell()
{
    openCell();
    m_cellOpen = false;
}

void RtfTableBuilder::endRow(const RtfRowDefinition &definition, const QTextBlockFormat &block, const QTextCharFormat &chars)
{
    // An open cell here has had no cell mark, so its last paragraph is finished with the formats
    // given for the row.
    if (m_cellOpen) {
        m_cells.back()->finish(block, chars);
        m_cellOpen = false;
    }
    m_rows.push_back({std::move(m_cells), definition});
    m_cells.clear();
}

bool RtfTableBuilder::isEmpty() const
{
    return m_rows.empty() && m_cells.empty();
}

void RtfTableBuilder::insertInto(RtfCursorSink &parent)
{
    // A table that stops in the middle of a row still keeps that row, laid out like the row before
    // it when there is one.
    if (!m_cells.empty() || m_cellOpen)
        endRow(m_rows.empty() ? RtfRowDefinition() : m_rows.back().definition, {}, {});
    if (m_rows.empty())
        return;

    // Where each cell lies, in twips.
    std::vector<std::vector<Entry>> entries(m_rows.size());
    std::vector<int> edges;
    for (size_t r = 0; r < m_rows.size(); ++r) {
        const Row &row = m_rows[r];
        const QList<RtfCellDefinition> &definitions = row.definition.cells;
        // Definitions without a cell make empty table cells, and cells without a definition are
        // dealt with below.
        const qsizetype count = std::max<qsizetype>(definitions.size(), qsizetype(row.cells.size()));
        int x = row.definition.left;
        int lastWidth = 1440;
        edges.push_back(x);
        for (qsizetype i = 0; i < count && entries[r].size() < size_t(MaximumColumns); ++i) {
            const qsizetype cell = i < qsizetype(row.cells.size()) ? i : -1;
            RtfCellDefinition definition;
            if (i < definitions.size()) {
                definition = definitions[i];
            } else {
                // A cell mark without a definition: the mark of a covered cell stays
                // out, a cell with content gets the width of the one before.
                if (cell < 0 || !row.cells[cell]->hasContent())
                    continue;
                definition.right = x + lastWidth;
            }
            // The merged definition only moves the right edge: rights of 1000 and 2000, the second
            // merged, give one entry from 0 to 2000.
            if (definition.horizontalMerge && !entries[r].empty()) {
                Entry &merged = entries[r].back();
                merged.right = std::max(merged.right, definition.right);
                x = merged.right;
                edges.push_back(x);
                continue;
            }
            // Each entry is at least one twip wide, so a right edge lying before x cannot make the
            // row run backwards.
            const int right = std::max(definition.right, x + 1);
            lastWidth = right - x;
            entries[r].push_back({x, right, definition, cell});
            edges.push_back(right);
            x = right;
        }
    }

    std::sort(edges.begin(), edges.end());
    std::vector<int> grid;
    for (const int edge : edges) {
        // The distance is measured from the last edge kept, not from the neighbour: 1000, 1006 and
        // 1012 leave 1000 and 1012.
        if (grid.empty() || edge - grid.back() >= snapTwips)
            grid.push_back(edge);
    }
    if (grid.size() > size_t(MaximumColumns) + 1) {
        grid.resize(MaximumColumns + 1);
        m_context.truncated = true;
    }
    const int columns = std::max(1, int(grid.size()) - 1);
    // Finds the nearest grid edge, the right one on a tie. With a grid of 0, 1000 and 2000, the
    // edge 1006 first finds 2000, but lies 6 from 1000 and 994 from 2000, so it gives column 1.
    const auto columnOf = [&grid, columns](int edge) {
        const auto it = std::lower_bound(grid.begin(), grid.end(), edge);
        qsizetype index = it - grid.begin();
        if (index == qsizetype(grid.size()) || (index > 0 && edge - grid[index - 1] < grid[index] - edge))
            --index;
        return int(std::clamp<qsizetype>(index, 0, columns));
    };

    int rows = int(m_rows.size());
    // Bounds the whole grid, not just the rows: 64 columns leave room for 15625 rows.
    if (qsizetype(rows) * columns > MaximumGridCells) {
        rows = int(MaximumGridCells / columns);
        m_context.truncated = true;
    }

    // Columns of each cell, and the vertical merges.
    std::vector<std::vector<Slot>> slots(rows);
    // The topmost slot of a vertical merge that the next row may continue, kept under its first
    // column.
    struct Active
    {
        int row;
        size_t slot;
        int last;
    };
    std::map<int, Active> active;
    for (int r = 0; r < rows; ++r) {
        std::map<int, Active> next;
        int free = 0;
        for (size_t e = 0; e < entries[r].size(); ++e) {
            const Entry &entry = entries[r][e];
            // Two edges may snap to the same column. Starting no earlier than the first free
            // column and taking at least one keeps slots from overlapping; a row with no column
            // left ends there.
            const int first = std::max(columnOf(entry.left), free);
            if (first >= columns)
                break;
            const int last = std::clamp(columnOf(entry.right), first + 1, columns);
            free = last;
            Slot slot{first, last, qsizetype(e)};
            if (entry.definition.verticalMerge) {
                const auto it = active.find(first);
                // A merge goes on only when both column edges match the slot above. Carrying the
                // same Active forward lets a third row raise the span of the first.
                if (it != active.end() && it->second.last == last) {
                    ++slots[it->second.row][it->second.slot].rowSpan;
                    slot.covered = true;
                    next[first] = it->second;
                    slots[r].push_back(slot);
                    continue;
                }
            }
            // A continuation that found nothing to join starts a merge itself, so the rows below
            // can still join it.
            if (entry.definition.verticalMergeFirst || entry.definition.verticalMerge)
                next[first] = {r, slots[r].size(), last};
            slots[r].push_back(slot);
        }
        // Merges that this row did not carry on end here.
        active = std::move(next);
    }

    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(0);
    QList<QTextLength> widths;
    for (int c = 0; c < columns; ++c) {
        widths.append(grid.size() > size_t(c + 1) ? QTextLength(QTextLength::FixedLength, (grid[c + 1] - grid[c]) / 20.0)
                                                  : QTextLength(QTextLength::VariableLength, 0));
    }
    format.setColumnWidthConstraints(widths);
    if (grid.front() > 0)
        format.setLeftMargin(grid.front() / 20.0);
    // A QTextTable has one alignment, so the first row decides for all.
    const Qt::Alignment alignment = m_rows.front().definition.alignment;
    if (alignment != Qt::AlignLeft)
        format.setAlignment(alignment);
    int headerRows = 0;
    // Qt counts header rows from the top, so a header row after an ordinary one is not counted.
    while (headerRows < rows && m_rows[headerRows].definition.header)
        ++headerRows;
    if (headerRows > 0)
        format.setHeaderRowCount(headerRows);
    if (parent.takeBreakBefore())
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);

    QTextTable *table = parent.tableCursor().insertTable(rows, columns, format);

    // An index outside the table, or an entry without a colour, gives no value; borders then fall
    // back to black and shading is left out.
    const auto colour
        = [this](int index) -> std::optional<QColor> { return index >= 0 && index < m_context.colours.size() ? m_context.colours[index] : std::nullopt; };
    for (int r = 0; r < rows; ++r) {
        const RtfRowDefinition &row = m_rows[r].definition;
        for (size_t s = 0; s < slots[r].size(); ++s) {
            const Slot &slot = slots[r][s];
            if (slot.covered)
                continue;
            // Merging comes before the cell is looked up, so format and content go to the merged
            // cell.
            if (slot.rowSpan > 1 || slot.last - slot.first > 1)
                table->mergeCells(r, slot.first, std::min(slot.rowSpan, rows - r), slot.last - slot.first);

            const Entry &entry = entries[r][slot.entry];
            const RtfCellDefinition &cell = entry.definition;
            QTextTableCellFormat cellFormat;
            for (int side = RtfTop; side <= RtfRight; ++side) {
                RtfBorder border = cell.borders[side];
                // The cell's own border wins, even one that is present with no style. Otherwise
                // the outer sides take the row's border, and sides between two cells take index 5,
                // the inside vertical one.
                if (!border.present) {
                    if (side == RtfTop || side == RtfBottom)
                        border = row.borders[side];
                    else if (side == RtfLeft)
                        border = row.borders[s == 0 ? RtfLeft : 5];
                    else
                        border = row.borders[s + 1 == slots[r].size() ? RtfRight : 5];
                }
                const bool visible = border.present && border.style != QTextFrameFormat::BorderStyle_None;
                const qreal width = visible ? (border.width > 0 ? border.width : defaultBorderTwips) / 20.0 : 0.0;
                const QTextFrameFormat::BorderStyle style = visible ? border.style : QTextFrameFormat::BorderStyle_None;
                const QBrush brush(colour(border.colour).value_or(QColor(Qt::black)));

                int padding = cell.padding[side];
                // Minus one means not given, so an explicit 0 ends the search. The order is cell,
                // row, then the row's gap for left and right.
                if (padding < 0)
                    padding = row.padding[side];
                if (padding < 0)
                    padding = (side == RtfLeft || side == RtfRight) && row.gap > 0 ? row.gap : 0;
                const RtfCellSide &properties = rtfCellSides[side];
                cellFormat.setProperty(properties.width, width);
                cellFormat.setProperty(properties.style, int(style));
                if (visible)
                    cellFormat.setProperty(properties.brush, brush);
                cellFormat.setProperty(properties.padding, padding / 20.0);
            }
            if (cell.shading > 0) {
                if (const std::optional<QColor> background = colour(cell.shading))
                    cellFormat.setBackground(*background);
            }
            if (cell.verticalAlignment != QTextCharFormat::AlignTop)
                cellFormat.setVerticalAlignment(cell.verticalAlignment);

            QTextTableCell target = table->cellAt(r, slot.first);
            target.setFormat(cellFormat);
            if (entry.cell >= 0) {
                RtfCursorSink sink(target.firstCursorPosition());
                m_rows[r].cells[entry.cell]->replay(sink);
            }
        }
    }
    // Leaves the builder empty, so a second call would insert nothing.
    m_rows.clear();
    parent.tableInserted(table);
}
