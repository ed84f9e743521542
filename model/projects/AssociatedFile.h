#pragma once

#include "foundation/objects/KeyValueObject.h"
#include "foundation/plist/Archivable.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class AssociatedFile;
using AssociatedFilePtr = std::shared_ptr<AssociatedFile>;

// A file or folder of a project's file cabinet, with what opening it also does about
// time tracking. A folder entry lists the folder's current contents as children, read
// from disk level by level when they are first asked for. The icon is kept as image
// data (PNG from the installed picture hooks; none headless), so the entry stays free
// of interface objects.
class AssociatedFile
    : public KeyValueObject
    , public Archivable
{
    Q_GADGET
    JUVO_KEY_VALUE_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath)
    Q_PROPERTY(QString nameOfJobEvent READ nameOfJobEvent WRITE setNameOfJobEvent)
    Q_PROPERTY(QString uniqueIdentifier READ uniqueIdentifier WRITE setUniqueIdentifier)
    Q_PROPERTY(QByteArray image READ image WRITE setImage)
    Q_PROPERTY(QString fileName READ fileName WRITE setFileName)
    Q_PROPERTY(QString symbolicLink READ symbolicLink WRITE setSymbolicLink)
    Q_PROPERTY(uint action READ action WRITE setAction)
    Q_PROPERTY(bool isMissingOnDisk READ isMissingOnDisk WRITE setIsMissingOnDisk)
    Q_PROPERTY(bool leaf READ leaf WRITE setLeaf)
    Q_PROPERTY(QDateTime modificationDate READ modificationDate WRITE setModificationDate)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded)
    Q_PROPERTY(QString actionInfo READ actionInfo)
    Q_PROPERTY(bool canAssociateJobEvent READ canAssociateJobEvent)

public:
    // What opening the entry also does.
    enum Action : uint { CreateJobEventAndStartTimer = 0, StartTimerOnSelectedJobEvent = 1, OpenFileOnly = 4294967295u };

    static const QString ArchiveClassName;
    // Icons are made to fit this many points each way.
    static constexpr int IconSize = 19;

    AssociatedFile();
    ~AssociatedFile() override;
    AssociatedFile(const AssociatedFile &) = delete;
    AssociatedFile &operator=(const AssociatedFile &) = delete;

    // An entry for the file or folder at the path: its name, modification date and icon.
    static AssociatedFilePtr initWithFilePath(const QString &path);
    // An entry read from its stored dictionary, entered in the table by identifier.
    static AssociatedFilePtr loadWithDictionary(const QVariantMap &dictionary);
    QVariantMap dictionary() const;
    // Names the first key of a stored dictionary whose value has the wrong type; empty
    // when the dictionary can be loaded.
    static QString storedFormError(const QVariantMap &dictionary);

    QString archiveClassName() const override { return ArchiveClassName; }
    void encodeWithCoder(KeyedArchiver &coder) const override;
    bool initWithCoder(KeyedUnarchiver &coder) override;
    static void registerArchiveClass();

    // The class-wide table by identifier. It does not keep its entries alive: an entry
    // that is gone is no longer found.
    static AssociatedFilePtr associatedFileForId(const QString &identifier);
    static void addAssociatedFile(const AssociatedFilePtr &file);
    static void removeAssociatedFile(const AssociatedFilePtr &file);

    // A folder's contents; read from disk first when the entry is no leaf and has none,
    // or again, reusing the entries, once its parent's read has marked it stale.
    const QList<AssociatedFilePtr> &children();
    void setChildren(const QList<AssociatedFilePtr> &children);
    void insertObjectInChildren(const AssociatedFilePtr &child, qsizetype index);
    AssociatedFile *parent() const { return m_parent; }

    // Reads the folder's contents again; entries for paths seen before keep their
    // expanded state, action and preset name.
    void updateToLocalDirectories();
    void updateDirectories();
    void checkIsMissingOnDisk();
    void checkIsLeaf();
    void refreshModificationDate();

    // Empty when there is no path.
    QUrl fileURL() const;
    // The desktop entry (without ".desktop") of the default application for the file's
    // type; empty when no application is set for it.
    QString applicationNameForFile() const;
    QString actionInfo() const;
    bool canAssociateJobEvent() const { return m_action == CreateJobEventAndStartTimer; }

    QString path() const { return m_path; }
    void setPath(const QString &path) { m_path = path; }
    QString nameOfJobEvent() const { return m_nameOfJobEvent; }
    void setNameOfJobEvent(const QString &name) { m_nameOfJobEvent = name; }
    QString uniqueIdentifier() const { return m_uniqueIdentifier; }
    void setUniqueIdentifier(const QString &identifier) { m_uniqueIdentifier = identifier; }
    QByteArray image() const { return m_image; }
    void setImage(const QByteArray &image) { m_image = image; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &name) { m_fileName = name; }
    QString symbolicLink() const { return m_symbolicLink; }
    void setSymbolicLink(const QString &link) { m_symbolicLink = link; }
    uint action() const { return m_action; }
    // Tells observers of "action" and of "canAssociateJobEvent".
    void setAction(uint action);
    bool isMissingOnDisk() const { return m_isMissingOnDisk; }
    void setIsMissingOnDisk(bool missing) { m_isMissingOnDisk = missing; }
    bool leaf() const { return m_leaf; }
    void setLeaf(bool leaf) { m_leaf = leaf; }
    QDateTime modificationDate() const { return m_modificationDate; }
    void setModificationDate(const QDateTime &date) { m_modificationDate = date; }
    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded) { m_expanded = expanded; }

private:
    // The text after the last dot of the path's last component; a leading dot starts
    // no extension.
    QString pathExtension() const;

    QString m_path;
    QString m_nameOfJobEvent;
    QString m_uniqueIdentifier;
    QByteArray m_image;
    QString m_fileName;
    QString m_symbolicLink;
    QList<AssociatedFilePtr> m_children;
    uint m_action = CreateJobEventAndStartTimer;
    bool m_isMissingOnDisk = false;
    bool m_leaf = true;
    QDateTime m_modificationDate;
    AssociatedFile *m_parent = nullptr;
    bool m_expanded = false;
    // Set for a folder entry its parent's read found unchanged: its contents are read
    // again when next asked for.
    bool m_stale = false;
    bool m_listedAsFolder = false;
    // Values under keys this version does not read, written back as they were loaded.
    QVariantMap m_keptValues;
};

Q_DECLARE_METATYPE(AssociatedFilePtr)
