#pragma once

#include <QString>

class QTextDocument;

// The one rule by which a template's tags are filled: a tag such as "<CLIENT NAME>" is
// also written with square brackets ("[CLIENT NAME]"); each form is looked up in the
// application's translations (context "Localizable") and every occurrence of either is
// replaced, ignoring case. The other bracket form is replaced first.
namespace TagReplacement {

// The tag with its brackets swapped; the tag itself when it has neither complete pair.
QString otherForm(const QString &tag);

// The form a template in the user's language carries; the tag itself without a translation.
QString localizedForm(const QString &tag);

// Both forms a template carries of a tag, looked up once by callers that replace many
// tags in many texts.
struct Forms
{
    QString own;
    QString other;
};
Forms formsOf(const QString &tag);

// Replaced text takes the character format of the first character of the tag it
// replaces. The whole replacement is one edit of the document.
void replaceOccurrences(QTextDocument &document, const QString &tag, const QString &value);
void replaceOccurrences(QString &text, const QString &tag, const QString &value);
void replaceForms(QTextDocument &document, const Forms &forms, const QString &value);
void replaceForms(QString &text, const Forms &forms, const QString &value);

} // namespace TagReplacement
