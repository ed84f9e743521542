/*
 * Turns the measuring script's answer into a source and deals its body out over pages of a given
 * height. sourceFromJson() builds the source; fillPages() takes the header's and footer's heights
 * off a page and hands the rest to a PageFiller, which keeps its place in the body from one page
 * to the next. That place moves forward alone, and a page still empty takes at least one element
 * or row, so the loop in fillPages() ends. withPageNumbers() needs the number of pages and so
 * comes after the filling.
 */
#include "documents/web/HTMLPageFilling.h"

#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace HTMLPageFilling {

namespace {

    // Anything but an object, a missing key included, gives no part, and fillPages() then reserves
    // no room for it. A missing or negative height counts as 0, so that a part cannot add room to
    // a page.
    std::optional<Part> partFromJson(const QJsonValue &value)
    {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject part = value.toObject();
        return Part{part.value(u"html"_s).toString(), std::max(0.0, part.value(u"height"_s).toDouble())};
    }

    // A block that holds its content's margins, as the measuring script wraps each part.
    QString unit(const QString &html)
    {
        return u"<div style=\"display: flow-root\">"_s + html + u"</div>\n"_s;
    }

    // Wraps what cannot fit into the room left, so that it shows clipped rather than spilling
    // over the footer and the page's end.
    QString clipped(const QString &html, double room)
    {
        // The room is negative when header and footer are higher than the page, hence the floor of
        // 0. It is filled in before the HTML is joined on, so a "%1" in the document's own text
        // stays untouched.
        return u"<div style=\"height:%1px;overflow:hidden\">"_s.arg(std::max(0.0, room)) + html + u"</div>\n"_s;
    }

    // Placing the body elements of one page after another. Nothing jumps ahead, so what
    // is placed is everything before one place: an element, and the row within a table.
    class PageFiller
    {
    public:
        explicit PageFiller(const Source &source)
            : m_source(source)
        {
            // placeRows() reads the row at the place unchecked, so the place must stand on a body
            // row before the first page too.
            settle();
        }

        bool remains() const { return m_element < m_source.body.size(); }

        // The body part of the next page within the height.
        QString page(double height)
        {
            QString part;
            bool empty = true;
            while (remains()) {
                const bool full = m_source.body.at(m_element).kind == BodyElement::Kind::Div ? !placeDiv(height, empty, part) : !placeRows(height, empty, part);
                if (full)
                    break;
            }
            return part;
        }

    private:
        // Moves the place past head and foot rows, and past elements with nothing left.
        void settle()
        {
            while (remains()) {
                const BodyElement &element = m_source.body.at(m_element);
                if (element.kind == BodyElement::Kind::Div)
                    return;
                while (m_row < element.rows.size() && element.rows.at(m_row).section != Row::Section::Body)
                    ++m_row;
                if (m_row < element.rows.size())
                    return;
                ++m_element;
                m_row = 0;
            }
        }

        // Past the element placed, or the row.
        void advance(bool wholeElement)
        {
            if (wholeElement) {
                ++m_element;
                m_row = 0;
            } else {
                ++m_row;
            }
            settle();
        }

        // False once the page is full.
        bool placeDiv(double &height, bool &empty, QString &part)
        {
            const BodyElement &div = m_source.body.at(m_element);
            // Some room must be left over: with 300 left, a DIV of 300 does not fit. On an empty
            // page it is then clipped to 300, its whole measured height.
            if (height - div.height > 0) {
                part += unit(div.html);
                height -= div.height;
                advance(true);
                empty = false;
                return true;
            }
            if (empty) {
                part += clipped(unit(div.html), height);
                advance(true);
                empty = false;
            }
            // Full either way: nothing may follow a clipped DIV, and one that was not placed waits
            // for the next page.
            return false;
        }

        bool placeRows(double &height, bool &empty, QString &part)
        {
            const qsizetype i = m_element;
            const BodyElement &table = m_source.body.at(i);
            const double head = table.head ? table.head->height : 0;
            const double foot = table.foot ? table.foot->height : 0;
            QString rows;
            // Head, foot and the table's own height come off first, as each piece repeats them.
            // With 1000 left, 10 for the table, 30 for the head and 20 for the foot, 940 remain:
            // nine rows of 100 go in and leave 40 for the next element, if the table ends there.
            double room = height - table.height - head - foot;
            bool any = false;
            // After the table's last body row advance() moves to the next element, and m_row no
            // longer counts in this table. The element is therefore compared before the row is
            // read.
            while (m_element == i && room - table.rows.at(m_row).height > 0) {
                rows += table.rows.at(m_row).html + u'\n';
                room -= table.rows.at(m_row).height;
                advance(false);
                any = true;
            }
            const bool clip = !any && empty;
            if (clip) {
                // Not even one row fits an empty page: that row goes alone, clipped.
                rows += table.rows.at(m_row).html + u'\n';
                advance(false);
            }
            if (!any && !clip)
                return false;
            QString html = table.html + u'\n';
            if (table.head)
                html += table.head->html + u'\n';
            html += u"<tbody>\n"_s + rows + u"</tbody>\n"_s;
            if (table.foot)
                html += table.foot->html + u'\n';
            html += u"</table>\n"_s;
            part += clip ? clipped(unit(html), height) : unit(html);
            // With the room at 0 even an element of height 0 fails its test, so nothing joins a
            // clipped row on its page.
            height = clip ? 0 : room;
            empty = false;
            // Rows still left mean that the page is full; a finished table lets page() try the
            // next element.
            return m_element != i;
        }

        // Held by reference: the source must outlive the filler and stay unchanged while pages are
        // filled.
        const Source &m_source;
        // The element next placed, and in a table the row.
        qsizetype m_element = 0;
        qsizetype m_row = 0;
    };

} // namespace

std::optional<Source> sourceFromJson(const QJsonObject &json, QString *error)
{
    // An empty array passes: fillPages() then makes one page of header and footer.
    if (!json.value(u"body"_s).isArray()) {
        if (error)
            *error = u"The template's page could not be measured."_s;
        return std::nullopt;
    }
    Source source;
    source.head = json.value(u"head"_s).toString();
    source.headerAll = partFromJson(json.value(u"headerAll"_s));
    source.headerFirst = partFromJson(json.value(u"headerFirst"_s));
    source.headerNotFirst = partFromJson(json.value(u"headerNotFirst"_s));
    source.footer = partFromJson(json.value(u"footer"_s));
    for (const QJsonValue &value : json.value(u"body"_s).toArray()) {
        const QJsonObject object = value.toObject();
        BodyElement element;
        element.html = object.value(u"html"_s).toString();
        element.height = std::max(0.0, object.value(u"height"_s).toDouble());
        if (object.value(u"kind"_s).toString() == u"table"_s) {
            element.kind = BodyElement::Kind::Table;
            element.head = partFromJson(object.value(u"head"_s));
            element.foot = partFromJson(object.value(u"foot"_s));
            for (const QJsonValue &rowValue : object.value(u"rows"_s).toArray()) {
                const QJsonObject row = rowValue.toObject();
                const QString section = row.value(u"section"_s).toString();
                // A row of an unknown or missing section counts as body, since settle() would skip
                // it as head or foot and its content would be lost.
                element.rows.append({row.value(u"html"_s).toString(), std::max(0.0, row.value(u"height"_s).toDouble()),
                                     section == u"head"_s       ? Row::Section::Head
                                         : section == u"foot"_s ? Row::Section::Foot
                                                                : Row::Section::Body});
            }
        }
        source.body.append(element);
    }
    return source;
}

std::optional<QStringList> fillPages(const Source &source, double pageHeight, QString *error)
{
    PageFiller filling(source);
    QStringList pages;
    do {
        // Tested before a page is begun, so exactly MaximumPages pages still pass and the next one
        // is refused.
        if (pages.size() == MaximumPages) {
            if (error)
                *error = u"The document would have more than %1 pages."_s.arg(MaximumPages);
            return std::nullopt;
        }
        const bool first = pages.isEmpty();
        // A header for all pages wins over the other two. Without it, page 1 takes headerFirst and
        // later pages headerNotFirst, and either may be absent.
        const std::optional<Part> &header = source.headerAll ? source.headerAll : first ? source.headerFirst : source.headerNotFirst;
        double height = pageHeight;
        QString page;
        if (header) {
            page += unit(header->html);
            height -= header->height;
        }
        // The footer's room is set aside before the body is placed, though its HTML follows it: a
        // page of 1000 with a header of 100 and a footer of 50 leaves 850.
        if (source.footer)
            height -= source.footer->height;
        page += filling.page(height);
        if (source.footer)
            page += unit(source.footer->html);
        pages.append(page);
    } while (filling.remains());
    return pages;
}

QString withPageNumbers(QString html, int page, int pages)
{
    html.replace(u"[PAGE NO.]"_s, QString::number(page), Qt::CaseInsensitive);
    html.replace(u"[TOTAL PAGES]"_s, QString::number(pages), Qt::CaseInsensitive);
    return html;
}

} // namespace HTMLPageFilling
