/*
 * Stores RTF text in a package folder and loads it again, checking on both ways that the bytes
 * begin like RTF. Failures come back as a false or empty result, with a message if the caller
 * passed a place for it.
 */
#include "foundation/richtext/RichTextPackage.h"

#include "foundation/plist/FolderSync.h"
#include "foundation/richtext/RtfReader.h"
#include "foundation/richtext/RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace RichTextPackage {

namespace {

    bool fail(QString *error, const QString &message)
    {
        if (error)
            *error = message;
        return false;
    }

    // An empty text is still written as a complete RTF document, since read() would refuse a file
    // of zero bytes.
    QByteArray emptyDocument()
    {
        QTextDocument document;
        return RtfWriter().write(&document);
    }

} // namespace

bool isRtf(const QByteArray &data)
{
    return data.trimmed().startsWith("{\\rtf");
}

bool write(const QString &packagePath, const QByteArray &rtf, QString *error)
{
    if (!rtf.isEmpty() && !isRtf(rtf))
        return fail(error, u"the text for %1 is not RTF"_s.arg(packagePath));
    if (!QDir().mkpath(packagePath))
        return fail(error, u"cannot make the folder %1"_s.arg(packagePath));
    // QSaveFile collects the bytes in a temporary file, so a return before commit() leaves the
    // previous text in place.
    QSaveFile file(QDir(packagePath).filePath(TextFileName));
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, file.errorString());
    const QByteArray bytes = rtf.isEmpty() ? emptyDocument() : rtf;
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        return fail(error, writeFailure(file));
    return true;
}

std::optional<QByteArray> read(const QString &packagePath, QString *error)
{
    QFile file(QDir(packagePath).filePath(TextFileName));
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, file.errorString());
        return std::nullopt;
    }
    // Checked before readAll() so that an oversized file is never loaded into memory.
    if (file.size() > RtfReader::MaximumInputSize) {
        fail(error, u"%1 is too large"_s.arg(file.fileName()));
        return std::nullopt;
    }
    const QByteArray data = file.readAll();
    if (!isRtf(data)) {
        fail(error, u"%1 is not RTF"_s.arg(file.fileName()));
        return std::nullopt;
    }
    return data;
}

} // namespace RichTextPackage
