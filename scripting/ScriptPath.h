#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Object paths of the scripting tree: one folder a kind under the application's path, one
// element an identifier. Identifiers come from the service and may hold any character, so
// each byte outside [A-Za-z0-9] of their UTF-8 form is written as "_" and two lower-case hex
// digits; the escape reads back exactly.
class ScriptPath
{
public:
    static const QString Root; // "/com/zyrsoftware/Juvo"
    // "/" names no object: what a property of no object reads.
    static const QString None;

    static QString escape(const QString &identifier);
    // Nothing when the element is not one escape() could have written.
    static std::optional<QString> unescape(QStringView element);
    // Root/<folder>/<escaped identifier>.
    static QString of(const QString &folder, const QString &identifier);
    // The identifier of a path of that folder; nothing for any other path.
    static std::optional<QString> identifierOf(const QString &folder, const QString &path);
};
