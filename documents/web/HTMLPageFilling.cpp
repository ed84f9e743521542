#include "documents/web/HTMLPageFilling.h"

#include <QJsonArray>

#include <vector>

using namespace Qt::StringLiterals;

namespace HTMLPageFilling {

namespace {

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
        return u"<div style=\"height:%1px;overflow:hidden\">"_s.arg(std::max(0.0, room)) + html + u"</div>\n"_s;
    }

    // Placing the body elements of one page after another.
    class PageFiller
    {
    public:
        explicit PageFiller(const Source &source)
            : m_source(source)
        {
            for (const BodyElement &element : source.body)
                m_placedRows.emplace_back(element.rows.size(), false);
            m_placedDivs.assign(source.body.size(), false);
        }

        bool remains() const
        {
            for (qsizetype i = 0; i < m_source.body.size(); ++i) {
                if (!done(i))
                    return true;
            }
            return false;
        }

        // The body part of the next page within the height.
        QString page(double height)
        {
            QString part;
            bool empty = true;
            for (qsizetype i = 0; i < m_source.body.size(); ++i) {
                if (done(i))
                    continue;
                const BodyElement &element = m_source.body.at(i);
                const bool full = element.kind == BodyElement::Kind::Div ? !placeDiv(i, height, empty, part) : !placeRows(i, height, empty, part);
                if (full)
                    break;
            }
            return part;
        }

    private:
        bool done(qsizetype i) const
        {
            if (m_source.body.at(i).kind == BodyElement::Kind::Div)
                return m_placedDivs.at(i);
            return nextRow(i) < 0;
        }

        // The first body row not yet placed, or -1.
        qsizetype nextRow(qsizetype i) const
        {
            const QList<Row> &rows = m_source.body.at(i).rows;
            for (qsizetype r = 0; r < rows.size(); ++r) {
                if (rows.at(r).section == Row::Section::Body && !m_placedRows.at(i).at(r))
                    return r;
            }
            return -1;
        }

        // False once the page is full.
        bool placeDiv(qsizetype i, double &height, bool &empty, QString &part)
        {
            const BodyElement &div = m_source.body.at(i);
            if (height - div.height > 0) {
                part += unit(div.html);
                height -= div.height;
                m_placedDivs[i] = true;
                empty = false;
                return true;
            }
            if (empty) {
                part += clipped(unit(div.html), height);
                m_placedDivs[i] = true;
                empty = false;
            }
            return false;
        }

        bool placeRows(qsizetype i, double &height, bool &empty, QString &part)
        {
            const BodyElement &table = m_source.body.at(i);
            const double head = table.head ? table.head->height : 0;
            const double foot = table.foot ? table.foot->height : 0;
            QString rows;
            double room = height - table.height - head - foot;
            qsizetype r = nextRow(i);
            bool any = false;
            while (r >= 0 && room - table.rows.at(r).height > 0) {
                rows += table.rows.at(r).html + u'\n';
                room -= table.rows.at(r).height;
                m_placedRows[i][r] = true;
                any = true;
                r = nextRow(i);
            }
            const bool clip = !any && empty;
            if (clip) {
                // Not even one row fits an empty page: that row goes alone, clipped.
                rows += table.rows.at(r).html + u'\n';
                m_placedRows[i][r] = true;
                r = nextRow(i);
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
            height = clip ? 0 : room;
            empty = false;
            return r < 0;
        }

        const Source &m_source;
        std::vector<bool> m_placedDivs;
        std::vector<std::vector<bool>> m_placedRows;
    };

} // namespace

std::optional<Source> sourceFromJson(const QJsonObject &json, QString *error)
{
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
        if (pages.size() == MaximumPages) {
            if (error)
                *error = u"The document would have more than %1 pages."_s.arg(MaximumPages);
            return std::nullopt;
        }
        const bool first = pages.isEmpty();
        const std::optional<Part> &header = source.headerAll ? source.headerAll : first ? source.headerFirst : source.headerNotFirst;
        double height = pageHeight;
        QString page;
        if (header) {
            page += unit(header->html);
            height -= header->height;
        }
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
