#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What the desktop search takes from a project's search item file.
struct JuvoItem
{
    std::optional<QString> title; // "name"
    std::optional<QString> description; // "itemDescription"
    std::optional<QString> text; // "notes"
    QStringList keywords; // "keywords": the names of the project's job events
    QStringList authors; // "contributors"
};

// Reads search item files (XML or binary property lists). The indexer hands over any
// file of that name, so the reader trusts nothing: a value of another type than the
// key's is skipped, never converted.
namespace JuvoItemReader {
// Larger files are no item the program wrote and are not read.
constexpr qint64 MaxBytes = 16 * 1024 * 1024;

// Nothing when the bytes are no property list or its root is no dictionary.
std::optional<JuvoItem> read(const QByteArray &bytes);
// Nothing as well for a missing or unreadable file, one that is no regular file, or one
// larger than MaxBytes.
std::optional<JuvoItem> readFile(const QString &path);
} // namespace JuvoItemReader
