#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

#include <optional>

// Turns the 8-bit text of an RTF document into Unicode for one Windows code page
// number (\ansicpg, \cpg, or the code page behind a \fcharset). 1252 and Mac Roman
// (10000) decode through tables of their own; other pages through the platform's
// codecs, falling back to 1252 where none exists.
class RtfCodePage
{
public:
    explicit RtfCodePage(int codePage);

    int codePage() const { return m_codePage; }
    QString decode(QByteArrayView bytes);

    // The code page that a \fcharset number stands for, or 0 for "the document's".
    static int fromCharset(int charset);
    // The byte that stands for ch in code page 1252, or -1.
    static int toWindows1252(char16_t ch);

private:
    int m_codePage;
    const char16_t *m_table = nullptr; // upper half of a single-byte page
    std::optional<QStringDecoder> m_decoder;
};
