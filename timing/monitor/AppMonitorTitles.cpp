/*
 * Turns a raw window title into the short document name that a window node is filed under, and
 * escapes texts for menus. cleanedTitle() runs a fixed chain in which each step works on what the
 * one before it left: symbols at both ends, the " @" part, the application's name, the edit mark
 * and the extension. The helpers above it keep no state, so the same title and names give the same
 * result on each poll.
 */
#include "timing/monitor/AppMonitorTitles.h"

#include "timing/monitor/AppMonitorKeys.h"

using namespace Qt::StringLiterals;

namespace AppMonitorTitles {

namespace {

    bool isSymbol(QChar c)
    {
        switch (c.category()) {
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
            return true;
        default:
            return false;
        }
    }

    QString trimmed(QString text)
    {
        // Symbols and the spaces they leave behind.
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && (isSymbol(text.at(begin)) || text.at(begin).isSpace()))
            ++begin;
        while (end > begin && (isSymbol(text.at(end - 1)) || text.at(end - 1).isSpace()))
            --end;
        return text.mid(begin, end - begin);
    }

    // Whether the words after a separator name the application: "Writer" names "LibreOffice
    // Writer", "gedit" names "org.gnome.gedit".
    bool namesApplication(const QString &suffix, const QStringList &names)
    {
        if (suffix.isEmpty())
            return false;
        for (const QString &name : names) {
            if (name.isEmpty())
                continue;
            if (name.contains(suffix, Qt::CaseInsensitive) || suffix.contains(name, Qt::CaseInsensitive))
                return true;
        }
        return false;
    }

    QString withoutExtension(const QString &title)
    {
        const qsizetype dot = title.lastIndexOf(u'.');
        // A leading dot belongs to the name and a trailing one has nothing behind it, so
        // ".profile" and "Draft." stay whole.
        if (dot <= 0 || dot == title.size() - 1)
            return title;
        const QStringView extension = QStringView(title).mid(dot + 1);
        // A space or slash after the last dot means running text, so "Version 2.0 final" keeps its
        // end.
        for (const QChar c : extension) {
            if (c.isSpace() || c == u'/')
                return title;
        }
        return title.left(dot);
    }

} // namespace

QString cleanedTitle(const QString &title, const QStringList &applicationNames)
{
    // Bounds the work on a huge title, with room left for the parts cut below.
    QString text = trimmed(title.left(AppMonitorKeys::MaxTitleLength * 4));
    if (const qsizetype at = text.indexOf(u" @"_s); at >= 0)
        text = text.left(at);
    text = trimmed(text);
    for (const QString &separator : {u" - "_s, u" \u2014 "_s, u" \u2013 "_s}) {
        // The last separator counts: "Plan - Draft - Writer" loses only " - Writer" when Writer is
        // the application.
        const qsizetype at = text.lastIndexOf(separator);
        if (at > 0 && namesApplication(text.mid(at + separator.size()).trimmed(), applicationNames)) {
            text = text.left(at).trimmed();
            break;
        }
    }
    if (text.startsWith(u'*'))
        text = text.mid(1).trimmed();
    return withoutExtension(text).left(AppMonitorKeys::MaxTitleLength);
}

QString menuText(const QString &text)
{
    QString escaped = text;
    return escaped.replace(u'&', u"&&"_s);
}

} // namespace AppMonitorTitles
