#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A rich-text package: a folder (such as "RichText.rtfd") holding the text as RTF in
// "TXT.rtf". Images travel inside the RTF as embedded pictures, so the package holds
// no further files.
namespace RichTextPackage {

inline const QString TextFileName = QStringLiteral("TXT.rtf");

// Whether the data is RTF text (begins with "{\rtf", leading blanks allowed).
bool isRtf(const QByteArray &data);

// Writes the RTF into the package at `packagePath`, making the folder; the text file is
// replaced atomically. Null or empty data writes an empty document. False with an
// error when the folder cannot be made, the data is not RTF or the file cannot be written.
bool write(const QString &packagePath, const QByteArray &rtf, QString *error = nullptr);

// The RTF of the package; nothing when it is missing, unreadable, oversized or not RTF.
std::optional<QByteArray> read(const QString &packagePath, QString *error = nullptr);

} // namespace RichTextPackage
