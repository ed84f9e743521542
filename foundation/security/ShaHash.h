#pragma once

#include <QByteArray>
#include <QString>

// The 20-byte SHA-1 digest of data.
QByteArray zyrfSHAHash(const QByteArray &data);
// The 20-byte SHA-1 digest of the text's UTF-8 bytes (no terminator).
QByteArray zyrfSHAHash(const QString &text);
