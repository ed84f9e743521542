#pragma once

#include <QList>
#include <QString>

// One element of the XML copy of an invoice: a name, its text and child elements, no
// attributes. Value copies make them; the template engine assembles the document.
class ReportXmlElement
{
public:
    explicit ReportXmlElement(const QString &name, const QString &text = {})
        : m_name(name)
        , m_text(text)
    {
    }

    QString name() const { return m_name; }
    QString text() const { return m_text; }
    const QList<ReportXmlElement> &children() const { return m_children; }
    void addChild(const ReportXmlElement &child) { m_children.append(child); }
    // The first child of that name, or null.
    ReportXmlElement *childNamed(const QString &name);

    // A standalone UTF-8 XML 1.0 document with this element as its root, without
    // indentation: the text of an element is its value alone.
    QByteArray documentData() const;

private:
    QString m_name;
    QString m_text;
    QList<ReportXmlElement> m_children;
};
