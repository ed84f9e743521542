#pragma once

#include <QtCore/QtGlobal>

// A stretch of a text, as readers take and report it: on input the part to read,
// on output the part that was read.
struct TextRange
{
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }

    // The stretch of a text of `size` characters that a reader works on: the range,
    // or the whole text without one; not valid when the range lies outside the text.
    static TextRange within(const TextRange *range, qsizetype size)
    {
        if (!range)
            return TextRange{0, size};
        if (range->location < 0 || range->length < 0 || range->location > size - range->length)
            return TextRange{0, -1};
        return *range;
    }
    bool isValid() const { return length >= 0; }
    friend bool operator==(const TextRange &, const TextRange &) = default;
};
