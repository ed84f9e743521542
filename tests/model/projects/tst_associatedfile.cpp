/*
 * Runs AssociatedFile entries against real files in temporary directories, and checks what an
 * entry reports, what a refresh keeps and how an entry is stored. The folder tests build a tree
 * with mkpath and touch, make an entry for its top with initWithFilePath, and reach the levels
 * below through children(). After changing the disk, the refresh tests call
 * updateToLocalDirectories and compare the new children with what they noted before. The other
 * tests cover the dictionary and archive forms, the static table of entries by identifier, and the
 * texts and names derived from an entry's fields.
 */
#include "foundation/plist/KeyedArchiver.h"
#include "foundation/plist/KeyedUnarchiver.h"
#include "model/projects/AssociatedFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace {
// Creates the file, or cuts an existing one back, to the single byte x; the parent folder must
// exist. QFile closes on return, so the file is complete when the caller goes on. A failed QVERIFY
// in here records the failure but returns from this helper alone, and the calling test runs on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

QStringList childNames(const QList<AssociatedFilePtr> &children)
{
    QStringList names;
    for (const AssociatedFilePtr &child : children)
        names.append(child->fileName());
    // Sorting makes the comparisons independent of the order of the children. QString orders by
    // code unit, so capitals come first: Drafts stands before a.txt in the expected lists.
    names.sort();
    return names;
}
} // namespace

// Qt Test runs the private slots as tests, and a slot whose name has a _data twin runs once for
// each row of it. A slot ends at its first failed check.
class TestAssociatedFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows separate being a folder from having children to show: a folder with contents is no
    // leaf, while an empty one, a package, a plain file and a path that doesn't exist are leaves.
    void leafTest_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("leaf");
        QTest::newRow("folder with contents") << u"Work"_s << false;
        QTest::newRow("package with contents") << u"Report.pages"_s << true;
        QTest::newRow("empty folder") << u"Empty"_s << true;
        QTest::newRow("file") << u"Work/a.txt"_s << true;
        QTest::newRow("missing path") << u"Gone"_s << true;
        // checkIsLeaf counts hidden names as contents, although the children of a folder leave
        // them out.
        QTest::newRow("folder holding only hidden files") << u"Hidden"_s << false;
    }

    void leafTest()
    {
        QFETCH(QString, relative);
        QFETCH(bool, leaf);
        QTemporaryDir dir;
        // The rows share the same tree and differ in the path asked about. Gone isn't among the
        // folders made, which gives the missing path.
        QDir root(dir.path());
        for (const QString &folder : {u"Work"_s, u"Report.pages"_s, u"Empty"_s, u"Hidden"_s})
            QVERIFY(root.mkdir(folder));
        touch(root.filePath(u"Work/a.txt"_s));
        touch(root.filePath(u"Report.pages/index.xml"_s));
        touch(root.filePath(u"Hidden/.keep"_s));
        const AssociatedFilePtr file = AssociatedFile::initWithFilePath(root.filePath(relative));
        file->checkIsLeaf();
        QCOMPARE(file->leaf(), leaf);
    }

    void packageIsNeverExpanded()
    {
        QTemporaryDir dir;
        QDir root(dir.path());
        QVERIFY(root.mkpath(u"Doc.bundle/Contents"_s));
        const AssociatedFilePtr file = AssociatedFile::initWithFilePath(root.filePath(u"Doc.bundle"_s));
        // Clearing the leaf flag by hand rules it out as the reason for the empty list:
        // updateDirectories has to recognise the package itself. The Contents folder gives it
        // something it could have listed.
        file->setLeaf(false);
        file->updateDirectories();
        QVERIFY(file->children().isEmpty());
    }

    void refreshKeepsSettingsOfKnownPathsAndSkipsHiddenNames()
    {
        QTemporaryDir dir;
        QDir root(dir.path());
        QVERIFY(root.mkpath(u"Project/Drafts"_s));
        touch(root.filePath(u"Project/a.txt"_s));
        touch(root.filePath(u"Project/.secret"_s));
        touch(root.filePath(u"Project/Drafts/one.txt"_s));

        const AssociatedFilePtr folder = AssociatedFile::initWithFilePath(root.filePath(u"Project"_s));
        folder->checkIsLeaf();
        QVERIFY(!folder->leaf());
        // Children are read on first request.
        QCOMPARE(childNames(folder->children()), (QStringList{u"Drafts"_s, u"a.txt"_s}));

        AssociatedFilePtr drafts;
        for (const AssociatedFilePtr &child : folder->children()) {
            QCOMPARE(child->parent(), folder.get());
            if (child->fileName() == u"Drafts"_s)
                drafts = child;
        }
        QVERIFY(drafts);
        QVERIFY(!drafts->leaf());
        // These settings live on the entry and not on disk, so a refresh that built fresh entries
        // without carrying them over would lose them.
        drafts->setExpanded(true);
        drafts->setAction(AssociatedFile::StartTimerOnSelectedJobEvent);
        drafts->setNameOfJobEvent(u"Writing"_s);
        // Lets go of the test's own reference, so the settings checked below must have been
        // carried by the folder and not by a pointer held here.
        drafts.reset();

        touch(root.filePath(u"Project/b.txt"_s));
        folder->updateToLocalDirectories();
        QCOMPARE(childNames(folder->children()), (QStringList{u"Drafts"_s, u"a.txt"_s, u"b.txt"_s}));
        for (const AssociatedFilePtr &child : folder->children()) {
            if (child->fileName() == u"Drafts"_s) {
                QVERIFY(child->expanded());
                QCOMPARE(child->action(), uint(AssociatedFile::StartTimerOnSelectedJobEvent));
                QCOMPARE(child->nameOfJobEvent(), u"Writing"_s);
            } else if (child->fileName() == u"b.txt"_s) {
                // A path that is new to the folder starts with the values of a new entry: the
                // create action and an empty event name.
                QCOMPARE(child->action(), uint(AssociatedFile::CreateJobEventAndStartTimer));
                QCOMPARE(child->nameOfJobEvent(), u""_s);
                QVERIFY(child->leaf());
            }
        }
    }

    // A folder read again after files were removed, changed and added: unchanged files
    // stay the same entries and a changed one is a new entry with the old one's settings.
    void refreshOfChangedFolderKeepsUnchangedEntries()
    {
        QTemporaryDir dir;
        QDir root(dir.path());
        QVERIFY(root.mkpath(u"Project/Drafts"_s));
        for (const QString &name : {u"kept.txt"_s, u"removed.txt"_s, u"changed.txt"_s, u"Drafts/one.txt"_s})
            touch(root.filePath(u"Project/"_s + name));
        const AssociatedFilePtr folder = AssociatedFile::initWithFilePath(root.filePath(u"Project"_s));
        folder->checkIsLeaf();
        // Searches the present children on each call, so the same name gives the old entry before
        // the refresh and the current one after it. An absent name gives a null pointer.
        const auto child = [&folder](const QString &name) {
            for (const AssociatedFilePtr &each : folder->children()) {
                if (each->fileName() == name)
                    return each;
            }
            return AssociatedFilePtr();
        };
        const AssociatedFilePtr kept = child(u"kept.txt"_s), removed = child(u"removed.txt"_s), changed = child(u"changed.txt"_s);
        const AssociatedFilePtr drafts = child(u"Drafts"_s);
        QVERIFY(kept && removed && changed && drafts);
        // Asking for the children here loads Drafts before the refresh. Without it the later check
        // could pass through a first read instead of a second one.
        QCOMPARE(childNames(drafts->children()), QStringList{u"one.txt"_s});
        const QDateTime firstDraft = drafts->children().first()->modificationDate();
        changed->setAction(AssociatedFile::OpenFileOnly);
        changed->setNameOfJobEvent(u"Review"_s);

        QVERIFY(QFile::remove(root.filePath(u"Project/removed.txt"_s)));
        // The dates are moved 60 seconds ahead by hand, because a rewrite within the same moment
        // might leave them looking equal. Changing a file's date doesn't touch the date of its
        // folder, so Drafts counts as unchanged while one.txt in it has changed.
        for (const auto &[name, date] : {std::pair{u"changed.txt"_s, changed->modificationDate()}, std::pair{u"Drafts/one.txt"_s, firstDraft}}) {
            QFile file(root.filePath(u"Project/"_s + name));
            QVERIFY(file.open(QIODevice::Append));
            QVERIFY(file.setFileTime(date.addSecs(60), QFileDevice::FileModificationTime));
        }
        touch(root.filePath(u"Project/added.txt"_s));
        folder->updateToLocalDirectories();

        QCOMPARE(childNames(folder->children()), (QStringList{u"Drafts"_s, u"added.txt"_s, u"changed.txt"_s, u"kept.txt"_s}));
        QCOMPARE(child(u"kept.txt"_s), kept);
        QCOMPARE(child(u"Drafts"_s), drafts);
        // A kept folder's contents are read again.
        QCOMPARE(drafts->children().size(), 1);
        QCOMPARE(drafts->children().first()->modificationDate(), firstDraft.addSecs(60));
        const AssociatedFilePtr renewed = child(u"changed.txt"_s);
        QVERIFY(renewed != changed);
        // The old entry, still held by the test, keeps the date it was read with, so the new one
        // is exactly 60 seconds later.
        QCOMPARE(renewed->modificationDate(), changed->modificationDate().addSecs(60));
        QCOMPARE(renewed->action(), uint(AssociatedFile::OpenFileOnly));
        QCOMPARE(renewed->nameOfJobEvent(), u"Review"_s);
        QCOMPARE(renewed->parent(), folder.get());
    }

    void refreshKeepsAnEntryOnlyWhileItsKindIsUnchanged_data()
    {
        // path is relative to Project, an empty replaceBy leaves the disk as it is, and leaf is
        // the state expected after the refresh.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("replaceBy");
        QTest::addColumn<bool>("leaf");
        QTest::newRow("file two levels down, unchanged") << u"Drafts/Old/deep.txt"_s << QString() << true;
        QTest::newRow("file replaced by a folder of the same date") << u"notes"_s << u"folder"_s << false;
        QTest::newRow("folder replaced by a file of the same date") << u"Drafts/Old"_s << u"file"_s << true;
    }

    // The top folder is read again; the entries below it are judged by date and kind.
    void refreshKeepsAnEntryOnlyWhileItsKindIsUnchanged()
    {
        QFETCH(QString, path);
        QFETCH(QString, replaceBy);
        QFETCH(bool, leaf);
        QTemporaryDir dir;
        QDir root(dir.path());
        QVERIFY(root.mkpath(u"Project/Drafts/Old"_s));
        for (const QString &name : {u"notes"_s, u"Drafts/one.txt"_s, u"Drafts/Old/deep.txt"_s})
            touch(root.filePath(u"Project/"_s + name));
        const AssociatedFilePtr folder = AssociatedFile::initWithFilePath(root.filePath(u"Project"_s));
        folder->checkIsLeaf();
        // Walks down from the top folder one name at a time, loading each level through
        // children(); for Drafts/Old/deep.txt that is three steps. A missing name ends the walk
        // with a null pointer. The call before the refresh also makes sure that the levels on the
        // way have been read.
        const auto entryAt = [&folder](const QString &relative) {
            AssociatedFilePtr entry = folder;
            for (const QString &name : relative.split(u'/')) {
                AssociatedFilePtr next;
                for (const AssociatedFilePtr &each : entry->children()) {
                    if (each->fileName() == name)
                        next = each;
                }
                if (!next)
                    return next;
                entry = next;
            }
            return entry;
        };
        const AssociatedFilePtr before = entryAt(path);
        QVERIFY(before);
        before->setAction(AssociatedFile::OpenFileOnly);
        before->setNameOfJobEvent(u"Review"_s);
        before->setExpanded(true);

        const std::filesystem::path onDisk = root.filePath(u"Project/"_s + path).toStdString();
        if (!replaceBy.isEmpty()) {
            // Same date on the new entry and on its folder, so only the kind tells.
            const auto date = std::filesystem::last_write_time(onDisk);
            // Removing and creating a name changes the date of the folder that holds it, so that
            // date is saved first and put back last.
            const auto folderDate = std::filesystem::last_write_time(onDisk.parent_path());
            // Old still holds deep.txt, so a plain remove would fail on it.
            std::filesystem::remove_all(onDisk);
            if (replaceBy == u"folder"_s) {
                std::filesystem::create_directory(onDisk);
                touch(QString::fromStdString((onDisk / "inside.txt").string()));
            } else {
                touch(QString::fromStdString(onDisk.string()));
            }
            // Set after inside.txt is written, since adding that file gives the new folder a later
            // date.
            std::filesystem::last_write_time(onDisk, date);
            std::filesystem::last_write_time(onDisk.parent_path(), folderDate);
        }
        folder->updateToLocalDirectories();

        const AssociatedFilePtr after = entryAt(path);
        QVERIFY(after);
        // Compares addresses. before is still held, so the old entry's memory can't be reused for
        // a new one that would then pass for the same entry.
        QCOMPARE(after == before, replaceBy.isEmpty());
        QCOMPARE(after->leaf(), leaf);
        // The folder made in place of notes lists inside.txt, while the file made in place of Old
        // must have dropped the child deep.txt.
        QCOMPARE(childNames(after->children()), leaf ? QStringList() : QStringList{u"inside.txt"_s});
        // Settings go by path, so they pass even to an entry of the other kind.
        QCOMPARE(after->action(), uint(AssociatedFile::OpenFileOnly));
        QCOMPARE(after->nameOfJobEvent(), u"Review"_s);
        QVERIFY(after->expanded());
    }

    // An entry can be made for a path that doesn't exist; its date is then invalid. The missing
    // flag and the date have separate calls that bring them up to date, and the test makes each
    // before it reads the value.
    void missingOnDisk()
    {
        QTemporaryDir dir;
        const AssociatedFilePtr file = AssociatedFile::initWithFilePath(dir.filePath(u"gone.txt"_s));
        QVERIFY(!file->modificationDate().isValid());
        file->checkIsMissingOnDisk();
        QVERIFY(file->isMissingOnDisk());
        touch(dir.filePath(u"gone.txt"_s));
        file->checkIsMissingOnDisk();
        QVERIFY(!file->isMissingOnDisk());
        file->refreshModificationDate();
        QVERIFY(file->modificationDate().isValid());
    }

    void dictionaryRoundTripAndTable()
    {
        AssociatedFile file;
        file.setPath(u"/home/ann/Contract.odt"_s);
        file.setFileName(u"Contract.odt"_s);
        file.setAction(AssociatedFile::OpenFileOnly);
        file.setModificationDate(QDateTime(QDate(2009, 2, 1), QTime(10, 0), Qt::UTC));
        const QVariantMap stored = file.dictionary();
        // No icon: no image key.
        QVERIFY(!stored.contains(u"image"_s));
        QVERIFY(!stored.contains(u"symbolicLink"_s));
        // The action is stored as an unsigned 32-bit number: OpenFileOnly comes out as 4294967295
        // and not as -1, which is why it is read as a 64-bit value.
        QCOMPARE(stored.value(u"action"_s).toLongLong(), 4294967295LL);

        // Loading enters the new object in the static table under the stored identifier. file has
        // the same identifier, yet the lookup gives back.
        const AssociatedFilePtr back = AssociatedFile::loadWithDictionary(stored);
        QCOMPARE(back->dictionary(), stored);
        QVERIFY(back->image().isEmpty());
        QCOMPARE(AssociatedFile::associatedFileForId(file.uniqueIdentifier()), back);
        AssociatedFile::removeAssociatedFile(back);
        QVERIFY(!AssociatedFile::associatedFileForId(file.uniqueIdentifier()));
        QVERIFY(!AssociatedFile::associatedFileForId(QString()));
    }

    // Keys absent from the stored map leave the values a new entry starts with, and dictionary()
    // then writes them out as well. The 36 characters are the length of a UUID as hyphenated text
    // without braces.
    void storedEntryLackingRequiredKeysKeepsNewValues()
    {
        const AssociatedFilePtr file = AssociatedFile::loadWithDictionary({{u"fileName"_s, u"x"_s}});
        QCOMPARE(file->path(), u"No Path"_s);
        QCOMPARE(file->nameOfJobEvent(), u""_s);
        QCOMPARE(file->uniqueIdentifier().size(), 36);
        QCOMPARE(file->action(), 0u);
        const QVariantMap stored = file->dictionary();
        QVERIFY(stored.contains(u"path"_s) && stored.contains(u"nameOfJobEvent"_s) && stored.contains(u"uniqueIdentifier"_s));
    }

    void keyedArchiveIsNotRegistered()
    {
        AssociatedFile::registerArchiveClass();
        AssociatedFile file;
        file.setPath(u"/tmp/x"_s);
        // The hex escape ends at P, which is no hex digit, so the literal holds four bytes before
        // its terminator.
        file.setImage(QByteArray("\x89PNG", 4));
        file.setSymbolicLink(u"/tmp/y"_s);
        file.setAction(1);
        const QByteArray data = KeyedArchiver::archivedData(file);
        const auto back = std::dynamic_pointer_cast<AssociatedFile>(KeyedUnarchiver::unarchivedObject(data, {AssociatedFile::ArchiveClassName}));
        QVERIFY(back);
        QCOMPARE(back->dictionary(), file.dictionary());
        // Unlike loadWithDictionary, unarchiving leaves the table alone: the copy carries file's
        // identifier but can't be looked up by it.
        QVERIFY(!AssociatedFile::associatedFileForId(back->uniqueIdentifier()));
    }

    void actionInfo_data()
    {
        QTest::addColumn<uint>("action");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("info");
        QTest::addColumn<bool>("canAssociate");
        QTest::newRow("create") << 0u << u"Design"_s << u"Create Design and start timer"_s << true;
        // The preset name goes between two fixed spaces, so an empty name leaves both of them
        // standing.
        QTest::newRow("create without preset") << 0u << QString() << u"Create  and start timer"_s << true;
        QTest::newRow("selected") << 1u << u"Design"_s << u"Open file and start timer on selected event"_s << false;
        QTest::newRow("open only") << 4294967295u << u""_s << u"Open file"_s << false;
        // A number outside the known actions gives an empty text and no association.
        QTest::newRow("other") << 7u << u""_s << u""_s << false;
    }

    void actionInfo()
    {
        QFETCH(uint, action);
        QFETCH(QString, preset);
        QFETCH(QString, info);
        QFETCH(bool, canAssociate);
        AssociatedFile file;
        file.setAction(action);
        file.setNameOfJobEvent(preset);
        QCOMPARE(file.actionInfo(), info);
        QCOMPARE(file.canAssociateJobEvent(), canAssociate);
    }

    void applicationNameFromDefaultApplications()
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(QDir().mkpath(config));
        QFile list(config + u"/mimeapps.list"_s);
        QVERIFY(list.open(QIODevice::WriteOnly));
        // The name is the first entry of the type's default list, with %20 decoded and the
        // .desktop ending removed. The csv line stands under Added Associations, so its Wrong
        // entry must not be picked.
        list.write("[Added Associations]\ntext/csv=org.example.Wrong.desktop;\n"
                   "[Default Applications]\ntext/plain=org.example.Text%20Editor.desktop;other.desktop\n");
        // Closing writes out the buffered text before the lookup reads the file.
        list.close();
        AssociatedFile file;
        file.setPath(u"/nowhere/notes.txt"_s);
        QCOMPARE(file.applicationNameForFile(), u"org.example.Text Editor"_s);
        // A type without its own default takes its parent type's.
        file.setPath(u"/nowhere/table.csv"_s);
        QCOMPARE(file.applicationNameForFile(), u"org.example.Text Editor"_s);
        QVERIFY(list.remove());
    }

    void fileURL()
    {
        AssociatedFile file;
        file.setPath(u"/a b/c.txt"_s);
        QCOMPARE(file.fileURL(), QUrl(u"file:///a%20b/c.txt"_s));
        // An empty path gives an empty URL instead of one with just the file scheme.
        file.setPath(QString());
        QVERIFY(file.fileURL().isEmpty());
    }

    // An empty result means there is no complaint. Absent keys are accepted; what is refused is a
    // value of the wrong type, such as text for the image or a list for the path.
    void storedFormError()
    {
        QVERIFY(AssociatedFile::storedFormError({{u"path"_s, u"/x"_s}, {u"action"_s, 1}}).isEmpty());
        QVERIFY(!AssociatedFile::storedFormError({{u"image"_s, u"not data"_s}}).isEmpty());
        QVERIFY(!AssociatedFile::storedFormError({{u"path"_s, QVariantList{}}}).isEmpty());
    }
};

// A core application without a window system is enough here. The Q_OBJECT class is defined in a
// source file, so its moc output has to be included below, or the meta-object would be missing at
// link time.
QTEST_GUILESS_MAIN(TestAssociatedFile)
#include "tst_associatedfile.moc"
