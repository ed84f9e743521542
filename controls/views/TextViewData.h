#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QTextDocument;

// Rich-text and image operations of the program's text views, on their documents. Rich
// text is RTF with images embedded as pictures.
namespace TextViewData {

QByteArray richTextData(const QTextDocument &document);
// Replaces the whole text. Null data leaves the text alone; so does data that is not
// readable RTF (answering false), so a bad stored text never wipes the view.
bool setRichTextData(QTextDocument &document, const QByteArray &data);

// Appends the image; a null image empties the text.
void setImage(QTextDocument &document, const QImage &image);
// Appends the picture in the file; anything but a readable picture file empties the
// text (false).
bool setImageUsingFileWrapper(QTextDocument &document, const QString &path);

// Whether the text has at least one word.
bool containsText(const QTextDocument &document);
bool containsImage(const QTextDocument &document);
// The first image of the text; null without one.
QImage firstImage(const QTextDocument &document);

// PDF of the area the text occupies; empty when there is neither text nor image.
QByteArray pdfRepresentation(const QTextDocument &document);

// The text laid out at that size and drawn into an image of it; null for an empty size.
QImage imageOfSize(const QTextDocument &document, const QSize &size);
// The same at 128 by 60.
QImage imageRepresentation(const QTextDocument &document);

} // namespace TextViewData
