#pragma once

#include <QColor>
#include <QList>
#include <QTextCharFormat>
#include <QTextFrameFormat>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class RtfCursorSink;
class RtfTextSink;

// Sides in the order of the arrays below.
enum RtfSide { RtfTop, RtfLeft, RtfBottom, RtfRight };

// The cell format properties of each side, in RtfSide order.
struct RtfCellSide
{
    QTextFormat::Property width;
    QTextFormat::Property style;
    QTextFormat::Property brush;
    QTextFormat::Property padding;
};
inline constexpr std::array<RtfCellSide, 4> rtfCellSides = {{
    {QTextFormat::TableCellTopBorder, QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellTopPadding},
    {QTextFormat::TableCellLeftBorder, QTextFormat::TableCellLeftBorderStyle, QTextFormat::TableCellLeftBorderBrush, QTextFormat::TableCellLeftPadding},
    {QTextFormat::TableCellBottomBorder, QTextFormat::TableCellBottomBorderStyle, QTextFormat::TableCellBottomBorderBrush, QTextFormat::TableCellBottomPadding},
    {QTextFormat::TableCellRightBorder, QTextFormat::TableCellRightBorderStyle, QTextFormat::TableCellRightBorderBrush, QTextFormat::TableCellRightPadding},
}};

struct RtfBorder
{
    QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_None;
    int width = 0; // twips
    int colour = 0; // colour table index
    bool present = false;
};

struct RtfCellDefinition
{
    int right = 0; // twips from the left margin
    std::array<RtfBorder, 4> borders;
    std::array<int, 4> padding{-1, -1, -1, -1}; // twips, -1 when the row's applies
    int shading = 0; // colour table index, 0 for none
    QTextCharFormat::VerticalAlignment verticalAlignment = QTextCharFormat::AlignTop;
    bool verticalMergeFirst = false;
    bool verticalMerge = false;
    bool horizontalMerge = false;
};

struct RtfRowDefinition
{
    int left = 0; // twips
    int gap = -1; // half the space between cells, the left and right padding when none is given
    std::array<int, 4> padding{-1, -1, -1, -1};
    Qt::Alignment alignment = Qt::AlignLeft;
    bool header = false;
    std::array<RtfBorder, 6> borders; // the four sides, then inside horizontal and vertical
    QList<RtfCellDefinition> cells;
    RtfCellDefinition next; // the cell being described until its \cellx
};

// What every table of one document shares: the colour table, and whether a table had
// to be cut down to the limits.
struct RtfTableContext
{
    QList<std::optional<QColor>> colours;
    bool truncated = false;
};

// Collects one RTF table row by row, cells keeping their content, and builds the
// QTextTable once the table ends, when the widths of all its rows are known.
class RtfTableBuilder
{
public:
    static constexpr int MaximumColumns = 64;
    static constexpr qsizetype MaximumGridCells = 1000000;

    explicit RtfTableBuilder(RtfTableContext &context);
    ~RtfTableBuilder();

    // The open cell, opened when none is.
    RtfTextSink &openCell();
    void closeCell();
    void endRow(const RtfRowDefinition &definition, const QTextBlockFormat &block, const QTextCharFormat &chars);
    bool isEmpty() const;

    void insertInto(RtfCursorSink &parent);

private:
    class Cell;
    struct Row
    {
        std::vector<std::unique_ptr<Cell>> cells;
        RtfRowDefinition definition;
    };

    RtfTableContext &m_context;
    std::vector<Row> m_rows;
    std::vector<std::unique_ptr<Cell>> m_cells; // of the row being read
    bool m_cellOpen = false;
};
