#include "foundation/text/TagReplacement.h"

#include <QCoreApplication>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace TagReplacement {

namespace {

    void replaceForm(QTextDocument &document, const QString &form, const QString &value)
    {
        if (form.isEmpty())
            return;
        QTextCursor cursor(&document);
        for (;;) {
            cursor = document.find(form, cursor);
            if (cursor.isNull())
                return;
            QTextCursor first(&document);
            first.setPosition(cursor.selectionStart() + 1);
            const QTextCharFormat format = first.charFormat();
            // Continues after the inserted text, so a value holding the tag is not filled again.
            cursor.insertText(value, format);
        }
    }

} // namespace

QString otherForm(const QString &tag)
{
    QString other = tag;
    if (tag.contains(u'<') && tag.contains(u'>'))
        return other.replace(u'<', u'[').replace(u'>', u']');
    if (tag.contains(u'[') && tag.contains(u']'))
        return other.replace(u'[', u'<').replace(u']', u'>');
    return other;
}

QString localizedForm(const QString &tag)
{
    return QCoreApplication::translate("Localizable", tag.toUtf8().constData());
}

void replaceOccurrences(QTextDocument &document, const QString &tag, const QString &value)
{
    QTextCursor edit(&document);
    edit.beginEditBlock();
    replaceForm(document, localizedForm(otherForm(tag)), value);
    replaceForm(document, localizedForm(tag), value);
    edit.endEditBlock();
}

void replaceOccurrences(QString &text, const QString &tag, const QString &value)
{
    const QString other = localizedForm(otherForm(tag));
    if (!other.isEmpty())
        text.replace(other, value, Qt::CaseInsensitive);
    const QString own = localizedForm(tag);
    if (!own.isEmpty())
        text.replace(own, value, Qt::CaseInsensitive);
}

} // namespace TagReplacement
