#pragma once

// A canonical text form of a QTextDocument's structure, formats and image resources,
// so that tests compare documents with a readable difference.

#include <QCryptographicHash>
#include <QImage>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLength>
#include <QTextTable>
#include <QUrl>

namespace RtfDocumentDump {

using namespace Qt::StringLiterals;

inline QString value(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::Double:
        return QString::number(v.toDouble(), 'g', 8);
    case QMetaType::QBrush: {
        const QBrush brush = v.value<QBrush>();
        return brush.style() == Qt::NoBrush ? u"nobrush"_s : brush.color().name(QColor::HexArgb);
    }
    case QMetaType::QColor:
        return v.value<QColor>().name(QColor::HexArgb);
    case QMetaType::QStringList:
        return v.toStringList().join(u'|');
    default:
        break;
    }
    if (v.userType() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &element : v.toList())
            parts << value(element);
        return u'(' + parts.join(u',') + u')';
    }
    if (v.userType() == qMetaTypeId<QTextOption::Tab>()) {
        const auto tab = v.value<QTextOption::Tab>();
        return QString::number(tab.position, 'g', 8) + u'/' + QString::number(tab.type) + u'/' + tab.delimiter;
    }
    if (v.userType() == qMetaTypeId<QTextLength>()) {
        const auto length = v.value<QTextLength>();
        return QString::number(length.type()) + u'/' + QString::number(length.rawValue(), 'g', 8);
    }
    if (v.canConvert<QList<int>>() && v.userType() != QMetaType::QString) {
        QStringList parts;
        for (int i : v.value<QList<int>>())
            parts << QString::number(i);
        return parts.join(u',');
    }
    return v.toString();
}

inline QString format(const QTextFormat &format)
{
    QStringList parts;
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it.key() == QTextFormat::ObjectIndex)
            continue;
        parts << QString::number(it.key(), 16) + u'=' + value(it.value());
    }
    return parts.join(u' ');
}

inline QString imageData(const QTextDocument *document, const QString &name)
{
    const QVariant resource = document->resource(QTextDocument::ImageResource, QUrl(name));
    const QByteArray bytes = resource.toByteArray();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12)) + u'/' + QString::number(bytes.size());
}

inline void elements(const QTextDocument *document, QTextFrame::iterator begin, QTextFrame::iterator end, const QString &indent, QStringList &out);

inline void table(const QTextDocument *document, QTextTable *table, const QString &indent, QStringList &out)
{
    out << indent + u"table "_s + QString::number(table->rows()) + u'x' + QString::number(table->columns()) + u' ' + format(table->format());
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            if (cell.row() != r || cell.column() != c)
                continue;
            out << indent + u" cell "_s + QString::number(r) + u',' + QString::number(c) + u" span "_s + QString::number(cell.rowSpan()) + u','
                    + QString::number(cell.columnSpan()) + u' ' + format(cell.format());
            elements(document, cell.begin(), cell.end(), indent + u"  "_s, out);
        }
    }
}

inline void elements(const QTextDocument *document, QTextFrame::iterator begin, QTextFrame::iterator end, const QString &indent, QStringList &out)
{
    for (QTextFrame::iterator it = begin; it != end; ++it) {
        if (QTextFrame *frame = it.currentFrame()) {
            if (auto *t = qobject_cast<QTextTable *>(frame))
                table(document, t, indent, out);
            else
                elements(document, frame->begin(), frame->end(), indent, out);
            continue;
        }
        const QTextBlock block = it.currentBlock();
        out << indent + u"block "_s + format(block.blockFormat());
        if (block.length() == 1)
            out << indent + u" empty "_s + format(block.charFormat());
        for (QTextBlock::iterator f = block.begin(); !f.atEnd(); ++f) {
            const QTextFragment fragment = f.fragment();
            const QTextCharFormat charFormat = fragment.charFormat();
            QString text = fragment.text();
            if (charFormat.isImageFormat())
                text = u"image "_s + imageData(document, charFormat.toImageFormat().name());
            out << indent + u" ["_s + text + u"] "_s + format(charFormat);
        }
    }
}

inline QString dump(const QTextDocument *document)
{
    QStringList out;
    elements(document, document->rootFrame()->begin(), document->rootFrame()->end(), QString(), out);
    return out.join(u'\n');
}

} // namespace RtfDocumentDump
