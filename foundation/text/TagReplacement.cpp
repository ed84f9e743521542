/*
 * Fills template tags in plain strings and rich documents. A tag is first turned into two
 * translated forms, one per bracket style, and each form is then replaced in a pass of its own.
 * Callers with many texts can work out the forms once and pass them in directly.
 */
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
            // The search ignores case by default, in step with the plain-text version.
            cursor = document.find(form, cursor);
            if (cursor.isNull())
                return;
            QTextCursor first(&document);
            // A cursor reports the format of the character before it, so it must stand one past
            // the tag's start to give the format of the tag's first character.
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
    // Qt returns the source text when it finds no translation, so the tag itself is the fallback.
    return QCoreApplication::translate("Localizable", tag.toUtf8().constData());
}

Forms formsOf(const QString &tag)
{
    return {localizedForm(tag), localizedForm(otherForm(tag))};
}

void replaceOccurrences(QTextDocument &document, const QString &tag, const QString &value)
{
    replaceForms(document, formsOf(tag), value);
}

void replaceOccurrences(QString &text, const QString &tag, const QString &value)
{
    replaceForms(text, formsOf(tag), value);
}

void replaceForms(QTextDocument &document, const Forms &forms, const QString &value)
{
    QTextCursor edit(&document);
    // Groups both passes into one undo step.
    edit.beginEditBlock();
    replaceForm(document, forms.other, value);
    replaceForm(document, forms.own, value);
    edit.endEditBlock();
}

void replaceForms(QString &text, const Forms &forms, const QString &value)
{
    // Replacing an empty string would insert the value around every character: "ab" with "x" would
    // become "xaxbx".
    if (!forms.other.isEmpty())
        text.replace(forms.other, value, Qt::CaseInsensitive);
    if (!forms.own.isEmpty())
        text.replace(forms.own, value, Qt::CaseInsensitive);
}

} // namespace TagReplacement
