/*
 * Underlines the misspelt words of a text document with hunspell. The constructor looks once for a
 * dictionary and keeps the first one whose two files both exist. QSyntaxHighlighter then calls
 * highlightBlock for a block that needs marking, which cuts it into words and asks isCorrect about
 * those worth checking. Without a dictionary isCorrect accepts every word and highlightBlock
 * leaves at once.
 */
#include "documents/widgets/templates/SpellingHighlighter.h"

#include "documents/widgets/DocumentWidgetsLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTextBoundaryFinder>

#include <hunspell/hunspell.h>

struct SpellingHighlighter::Dictionary
{
    Hunhandle *handle = nullptr;
    ~Dictionary() { Hunspell_destroy(handle); }
};

SpellingHighlighter::SpellingHighlighter(QTextDocument *document, const QString &folder, const QString &language)
    : QSyntaxHighlighter(document)
{
    const QDir dictionaries(folder);
    // The order is the preference. With no language given and a German locale, the empty name is
    // skipped, de_DE is tried next and en_US last.
    for (const QString &name : {language, QLocale().name(), QStringLiteral("en_US")}) {
        if (name.isEmpty())
            continue;
        const QString affix = dictionaries.filePath(name + QStringLiteral(".aff"));
        const QString words = dictionaries.filePath(name + QStringLiteral(".dic"));
        if (QFileInfo::exists(affix) && QFileInfo::exists(words)) {
            m_dictionary = std::make_unique<Dictionary>();
            m_dictionary->handle = Hunspell_create(QFile::encodeName(affix).constData(), QFile::encodeName(words).constData());
            break;
        }
    }
    if (!m_dictionary)
        qCInfo(lcDocumentWidgets).noquote() << "No spelling dictionary in" << folder << "; spelling is not checked";
}

SpellingHighlighter::~SpellingHighlighter() = default;

bool SpellingHighlighter::isCorrect(const QString &word) const
{
    if (!m_dictionary)
        return true;
    // Hunspell's dictionaries of this system are UTF-8.
    return Hunspell_spell(m_dictionary->handle, word.toUtf8().constData()) != 0;
}

void SpellingHighlighter::highlightBlock(const QString &text)
{
    if (!m_dictionary)
        return;
    QTextCharFormat misspelt;
    misspelt.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelt.setUnderlineColor(Qt::red);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    qsizetype start = 0;
    while (words.toNextBoundary() >= 0) {
        const qsizetype end = words.position();
        // Boundaries also fall behind spaces, so only those that end a word are checked. In "a
        // teh" the boundaries are 1, 2 and 5; the last one finds start at 2 and cuts out "teh".
        if (words.boundaryReasons() & QTextBoundaryFinder::EndOfItem) {
            const QString word = text.mid(start, end - start);
            // Tags and numbers are no words to check.
            const bool letters = std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.isLetter() || c == u'\''; });
            // In "<clientName>" the word starts at 1, right behind the '<', and stays unmarked.
            const bool inTag = start > 0 && text.at(start - 1) == u'<';
            if (letters && !inTag && !word.isUpper() && !isCorrect(word))
                setFormat(int(start), int(end - start), misspelt);
        }
        start = end;
    }
}
