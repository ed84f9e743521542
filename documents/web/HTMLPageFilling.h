#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The page filling of paginated HTML templates, apart from any web page: given what the
// measuring script found in the laid-out template (heights in CSS pixels), it decides
// what each page holds. Headers and footer repeat on every page; the body elements follow
// in document order, a DIV whole and a TABLE row by row with its head and foot repeated
// wherever it continues. Once an element does not fit, the page is full: nothing later
// goes on it. An element that fits no page at all goes alone on a page, clipped, so that
// the filling always ends.
namespace HTMLPageFilling {

struct Part
{
    QString html;
    double height = 0;
};

// Heights include what separates a row or part from the next: margins, a table's spacing.
struct Row
{
    enum class Section { Head, Body, Foot };
    QString html;
    double height = 0;
    Section section = Section::Body;
};

struct BodyElement
{
    enum class Kind { Div, Table };
    Kind kind = Kind::Div;
    // A DIV's outer HTML; a table's opening tag.
    QString html;
    // A DIV's height; what a table's piece takes beside its rows (margins, borders).
    double height = 0;
    std::optional<Part> head;
    std::optional<Part> foot;
    QList<Row> rows;
};

struct Source
{
    // The inner HTML of the template's head.
    QString head;
    std::optional<Part> headerAll;
    std::optional<Part> headerFirst;
    std::optional<Part> headerNotFirst;
    std::optional<Part> footer;
    QList<BodyElement> body;
};

// More pages than any document holds: a template that asks for more is refused.
constexpr int MaximumPages = 10000;
// More HTML than the parts of any document hold, in characters; a body part nested in
// another counts again, as the pages would repeat it. A template whose parts hold more is
// refused before it is planned.
constexpr qsizetype MaximumSourceLength = 32 * 1024 * 1024;

// The measuring script's answer as a source; none with *error when it is not one.
std::optional<Source> sourceFromJson(const QJsonObject &json, QString *error);

// The inner HTML of each page's content, header, body part and footer, with the page tags
// not yet filled. Each part and piece stands in a block of its own that keeps its margins,
// as the measuring script measured it. None with *error past MaximumPages.
std::optional<QStringList> fillPages(const Source &source, double pageHeight, QString *error);

// "[PAGE NO.]" and "[TOTAL PAGES]", in any letter case, filled.
QString withPageNumbers(QString html, int page, int pages);

} // namespace HTMLPageFilling
