/*
 * Handles the RTF keywords that redirect text away from the body: font and colour tables, document
 * information, pictures, shapes and fields. A keyword sets the destination in the current group's
 * state, and entries are gathered in members until a commit or finish method stores them. Pictures
 * end in the document's resources and as an image in the sink, either directly or by way of the
 * shape that owns them. Pending text is flushed before the destination or link changes, because it
 * was collected under the old state.
 */
#include "foundation/richtext/RtfParser.h"
#include "foundation/richtext/RtfReader.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace RtfParsing {

namespace {

    // One argument of a field instruction: a quoted text (with \\ and \" escapes) or a word.
    QString takeFieldArgument(QStringView &rest)
    {
        rest = rest.trimmed();
        QString argument;
        if (rest.startsWith(u'"')) {
            qsizetype i = 1;
            for (; i < rest.size() && rest[i] != u'"'; ++i) {
                // Only an escaped backslash or quote loses its backslash; before other characters
                // it is kept as text.
                if (rest[i] == u'\\' && i + 1 < rest.size() && (rest[i + 1] == u'\\' || rest[i + 1] == u'"'))
                    ++i;
                argument += rest[i];
            }
            // Steps over the closing quote. When that quote is missing, i is already at the end
            // and the minimum keeps the position within the text.
            rest = rest.mid(std::min(i + 1, rest.size()));
        } else {
            qsizetype i = 0;
            while (i < rest.size() && !rest[i].isSpace())
                ++i;
            argument = rest.first(i).toString();
            rest = rest.mid(i);
        }
        return argument;
    }

    // The target of a HYPERLINK field: its address, or "#name" for a bookmark (\l).
    QString hyperlinkTarget(const QString &instruction)
    {
        QStringView rest = QStringView(instruction).trimmed();
        // Other kinds of field give an empty target, which leaves the link of their result
        // unchanged.
        if (!rest.startsWith(u"HYPERLINK", Qt::CaseInsensitive))
            return {};
        rest = rest.mid(9);
        QString address;
        QString bookmark;
        // Each pass removes at least one character, so the loop ends on malformed instructions
        // too. HYPERLINK "page" \l "top" yields address "page" and bookmark "top", joined to
        // "page#top".
        while (!rest.trimmed().isEmpty()) {
            rest = rest.trimmed();
            if (rest.startsWith(u'\\') && rest.size() > 1) {
                const QChar option = rest[1].toLower();
                rest = rest.mid(2);
                // The arguments of \o and \t are read and dropped; left in place, they could be
                // taken for the address.
                if (option == u'l')
                    bookmark = takeFieldArgument(rest);
                else if (option == u'o' || option == u't')
                    takeFieldArgument(rest);
            } else if (address.isEmpty()) {
                address = takeFieldArgument(rest);
            } else {
                takeFieldArgument(rest);
            }
        }
        if (!bookmark.isEmpty())
            address += u'#' + bookmark;
        return address;
    }

} // namespace

// Returns false for a word that is no destination, leaving the state as it was.
bool Parser::destinationKeyword(const Keyword &word)
{
    GroupState &s = state();
    switch (word.kw) {
    case Kw::FontTable:
        flushRun();
        s.dest = Dest::FontTable;
        m_fontIndex = -1;
        return true;
    case Kw::ColorTable:
        flushRun();
        s.dest = Dest::ColorTable;
        // A component of -1 means it has not been given, which commitColour() tells apart from 0.
        m_red = m_green = m_blue = -1;
        // A later colour table replaces the earlier one instead of shifting its indexes.
        m_tableContext.colours.clear();
        return true;
    case Kw::SkippedDestination:
        flushRun();
        s.dest = Dest::Skip;
        return true;
    case Kw::Info:
        flushRun();
        s.dest = Dest::Info;
        return true;
    case Kw::Title:
        flushRun();
        s.dest = s.dest == Dest::Info ? Dest::Title : Dest::Skip;
        return true;
    case Kw::Pict:
        flushRun();
        // There is room for one open picture only, so a picture nested in another is skipped
        // rather than overwriting it.
        if (m_picture.depth >= 0) {
            s.dest = Dest::Skip;
            return true;
        }
        m_picture = Picture();
        m_picture.depth = depth();
        // Must be taken before the destination is overwritten on the next line.
        m_picture.forShape = s.dest == Dest::ShapeValue;
        s.dest = Dest::Picture;
        return true;
    case Kw::Field:
        flushRun();
        // Fields can nest, so each is stacked with the depth of its group.
        m_fields.push_back({depth(), {}});
        return true;
    case Kw::FieldInstruction:
        flushRun();
        // An instruction counts only inside a group deeper than that of the innermost field;
        // elsewhere it is skipped.
        s.dest = !m_fields.empty() && m_fields.back().depth < depth() ? Dest::FieldInstruction : Dest::Skip;
        return true;
    case Kw::FieldResult:
        flushRun();
        // The destination stays as it is, so the result is read as ordinary text that carries the
        // link. The instruction has to come before the result for this to work.
        if (!m_fields.empty()) {
            const QString target = hyperlinkTarget(m_fields.back().instruction);
            if (!target.isEmpty())
                s.href = target;
        }
        return true;
    case Kw::Shape:
        flushRun();
        if (m_shape) {
            s.dest = Dest::Skip;
        } else {
            m_shape.emplace();
            m_shape->depth = depth();
        }
        return true;
    case Kw::ShapeInstance:
        flushRun();
        s.dest = m_shape ? Dest::Shape : Dest::Skip;
        return true;
    case Kw::ShapeResult:
        // The result is a substitute drawing for the shape. Once the shape has a picture of its
        // own, reading both would show it twice.
        flushRun();
        if (m_shape && m_shape->picture)
            s.dest = Dest::Skip;
        return true;
    case Kw::ShapeProperty:
        return true;
    case Kw::ShapeName:
        flushRun();
        if (s.dest == Dest::Shape && m_shape) {
            m_shape->propertyName.clear();
            s.dest = Dest::ShapeName;
        } else {
            s.dest = Dest::Skip;
        }
        return true;
    case Kw::ShapeValue:
        flushRun();
        // Of the shape's properties only "pib", the picture, has its value read. The name must
        // therefore have been collected before the value arrives.
        s.dest = s.dest == Dest::Shape && m_shape && m_shape->propertyName.trimmed() == u"pib"_s ? Dest::ShapeValue : Dest::Skip;
        return true;
    case Kw::ShapePicture:
        return true;
    case Kw::NestTableProps:
        flushRun();
        s.dest = Dest::NestTableProps;
        return true;
    case Kw::Upr:
        flushRun();
        s.uprDest = s.dest;
        s.dest = Dest::Upr;
        return true;
    case Kw::Ud:
        flushRun();
        s.dest = s.dest == Dest::Upr ? s.uprDest : Dest::Skip;
        return true;
    default:
        return false;
    }
}

void Parser::fontTableKeyword(const Keyword &word, int parameter)
{
    switch (word.kw) {
    case Kw::Font:
        // Entries need not have groups of their own, so a new font number also closes an entry
        // that already has a name.
        if (m_fontIndex >= 0 && !m_fontName.trimmed().isEmpty())
            commitFont();
        m_fontIndex = parameter;
        m_fontEntry = Font();
        m_fontName.clear();
        break;
    case Kw::FamilyRoman:
        m_fontEntry.hint = QFont::Serif;
        break;
    case Kw::FamilySwiss:
        m_fontEntry.hint = QFont::SansSerif;
        break;
    case Kw::FamilyModern:
        m_fontEntry.hint = QFont::TypeWriter;
        break;
    case Kw::FamilyScript:
        m_fontEntry.hint = QFont::Cursive;
        break;
    case Kw::FamilyDecor:
        m_fontEntry.hint = QFont::Decorative;
        break;
    case Kw::FamilyNil:
        m_fontEntry.hint = QFont::AnyStyle;
        break;
    case Kw::Charset:
        m_fontEntry.codePage = RtfCodePage::fromCharset(parameter);
        break;
    case Kw::CodePage:
        // A code page of 0 or less must not replace the one derived from the charset.
        if (parameter > 0)
            m_fontEntry.codePage = parameter;
        break;
    case Kw::Unicode:
        unicodeCharacter(parameter);
        break;
    case Kw::UnicodeSkip:
        state().unicodeSkip = std::clamp(parameter, 0, 64);
        break;
    default:
        destinationKeyword(word);
        break;
    }
}

void Parser::commitFont()
{
    // Bytes still waiting to be decoded belong to the name, so they are flushed before it is used.
    flushBytes();
    if (m_fontIndex >= 0) {
        // Control characters are no part of a name, and the writer could not write them:
        // a family kept with them would read back as another font.
        m_fontName.removeIf([](QChar c) { return c.unicode() < 0x20; });
        m_fontEntry.family = m_fontName.trimmed();
        // A font number defined twice keeps the later entry.
        m_fonts[m_fontIndex] = m_fontEntry;
    }
    m_fontIndex = -1;
    m_fontEntry = Font();
    m_fontName.clear();
    // A character format built earlier may rest on the old table entry, so it has to be built
    // anew.
    m_formatValid = false;
}

void Parser::commitColour()
{
    // An entry without components still takes a place, since colours are referred to by index; it
    // stands for no explicit colour. With only red 255 given, the missing parts count as 0 and the
    // colour is (255, 0, 0).
    if (m_red < 0 && m_green < 0 && m_blue < 0)
        m_tableContext.colours.append(std::nullopt);
    else
        m_tableContext.colours.append(QColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
    m_red = m_green = m_blue = -1;
    m_formatValid = false;
}

void Parser::pictureKeyword(const Keyword &word, int parameter)
{
    switch (word.kw) {
    case Kw::PngBlip:
        m_picture.kind = PictureKind::Png;
        break;
    case Kw::JpegBlip:
        m_picture.kind = PictureKind::Jpeg;
        break;
    case Kw::OtherBlip:
        m_picture.kind = PictureKind::Other;
        break;
    case Kw::PicGoalWidth:
        m_picture.goalWidth = std::clamp(parameter, 0, maximumTwips);
        break;
    case Kw::PicGoalHeight:
        m_picture.goalHeight = std::clamp(parameter, 0, maximumTwips);
        break;
    case Kw::PicScaleX:
        // The lower bound of 1 percent keeps a scale of 0 from wiping out a valid goal size.
        m_picture.scaleX = std::clamp(parameter, 1, 10000);
        break;
    case Kw::PicScaleY:
        m_picture.scaleY = std::clamp(parameter, 1, 10000);
        break;
    default:
        // \picw and \pich give the pixels, which the image itself tells better.
        if (word.kw == Kw::SkippedDestination)
            destinationKeyword(word);
        break;
    }
    // finishPicture() drops pictures of this kind, so their bytes need not be held.
    if (m_picture.kind == PictureKind::Other)
        m_picture.data.clear();
}

void Parser::finishPicture()
{
    // Resetting the member first closes the picture on every path below, so that the next one is
    // accepted.
    Picture picture = std::exchange(m_picture, Picture());
    if (picture.kind != PictureKind::Png && picture.kind != PictureKind::Jpeg) {
        return;
    }
    // The picture waits in the shape, because finishShape() decides the size once the shape's
    // edges are known.
    if (picture.forShape && m_shape) {
        m_shape->picture = std::move(picture);
        return;
    }
    QSizeF size;
    if (picture.goalWidth > 0 && picture.goalHeight > 0) {
        // Goal sizes are in twips, 20 to a point, and scales in percent: 2880 twips at 50 percent
        // give 72 points. Without both goals the size stays empty.
        size = QSizeF(picture.goalWidth * picture.scaleX / 100.0 / 20.0, picture.goalHeight * picture.scaleY / 100.0 / 20.0);
    }
    insertPicture(picture, size);
}

// A shape must be open when this is called. One without a picture leaves nothing in the text.
void Parser::finishShape()
{
    std::optional<Shape> shape = std::exchange(m_shape, std::nullopt);
    if (!shape->picture)
        return;
    QSizeF size;
    // The shape's own rectangle comes before the picture's goal size. Edges at 1440 and 2880 twips
    // give 72 points; an empty or reversed rectangle is passed over.
    if (shape->right > shape->left && shape->bottom > shape->top)
        size = QSizeF((shape->right - shape->left) / 20.0, (shape->bottom - shape->top) / 20.0);
    else if (shape->picture->goalWidth > 0 && shape->picture->goalHeight > 0)
        size = QSizeF(shape->picture->goalWidth / 20.0, shape->picture->goalHeight / 20.0);
    insertPicture(*shape->picture, size);
}

void Parser::insertPicture(const Picture &picture, QSizeF size)
{
    QByteArray data = picture.data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, picture.kind == PictureKind::Png ? "png" : "jpeg");
    // Checked before anything is added, so an unreadable picture leaves neither a resource nor an
    // image behind.
    if (!reader.canRead() || !reader.size().isValid()) {
        fail(u"An image of the RTF document could not be read."_s);
        return;
    }
    // The name is derived from the content, so the same picture used repeatedly shares one name.
    const QString name = RtfReader::imageScheme() + u':' + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
    m_document->addResource(QTextDocument::ImageResource, QUrl(name), data);
    QTextImageFormat format;
    format.setName(name);
    // With no usable size the format is left without one, and the image's own size applies.
    if (!size.isEmpty()) {
        format.setWidth(size.width());
        format.setHeight(size.height());
    }
    // Text read before the picture has to reach the sink first to keep the order.
    flushRun();
    sinkAt(paragraphLevel()).insertImage(format);
}

} // namespace RtfParsing
