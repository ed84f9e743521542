/*
 * Turns a tree of elements into XML by walking it depth first, each element's text coming before
 * its children.
 */
#include "transfer/reports/ReportXmlElement.h"

#include <QXmlStreamWriter>

namespace {
void write(QXmlStreamWriter &writer, const ReportXmlElement &element)
{
    writer.writeStartElement(element.name());
    if (!element.text().isEmpty())
        writer.writeCharacters(element.text());
    for (const ReportXmlElement &child : element.children())
        write(writer, child);
    writer.writeEndElement();
}
} // namespace

// The pointer leads into this element's own child list, so do not keep it across an addChild,
// which may move the children.
ReportXmlElement *ReportXmlElement::childNamed(const QString &name)
{
    for (ReportXmlElement &child : m_children) {
        if (child.name() == name)
            return &child;
    }
    return nullptr;
}

QByteArray ReportXmlElement::documentData() const
{
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.writeStartDocument(QStringLiteral("1.0"), true);
    write(writer, *this);
    writer.writeEndDocument();
    return data;
}
