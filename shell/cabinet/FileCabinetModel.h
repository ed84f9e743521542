#pragma once

#include "model/projects/AssociatedFile.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>

// The file cabinet's files as an outline: the top-level files of the project in the order
// the service sends them (or sorted), each folder's contents read from disk when first
// shown. Rows name their file by pointer; a reset drops every row, so that the entries a
// refresh from disk replaced are never reached again.
class FileCabinetModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    enum class SortOrder { AsSent, NameAscending, DateDescending };
    static const QString MimeType; // "application/x-juvo-associated-files"

    explicit FileCabinetModel(QObject *parent = nullptr);

    // The top-level files in the service's order.
    const QList<AssociatedFilePtr> &files() const { return m_files; }
    void setFiles(const QList<AssociatedFilePtr> &files);
    // Index in files(), -1 when no top-level file has the identifier.
    qsizetype indexOfFile(const QString &identifier) const;
    // At the index of files() (clamped); shown at its place in the order.
    void insertFile(const AssociatedFilePtr &file, qsizetype index);
    // False when no top-level file has the identifier.
    bool removeFile(const QString &identifier);
    bool replaceFile(const QString &identifier, const AssociatedFilePtr &file);

    SortOrder sortOrder() const { return m_sortOrder; }
    void setSortOrder(SortOrder order);
    // Checks every top-level file on disk again and reads the contents of the folders
    // whose paths are expanded; any other folder's contents are read when next shown, so
    // that a large folder nobody opened costs nothing here.
    void refreshFromDisk(const QSet<QString> &expandedPaths);

    // The file of a row; null for none.
    AssociatedFile *fileAt(const QModelIndex &index) const;
    AssociatedFilePtr sharedFileAt(const QModelIndex &index) const;
    QModelIndex indexOf(const AssociatedFile *file) const;
    // The row of the path among the folders already read; invalid for none.
    QModelIndex indexOfPath(const QString &path) const;
    // The rows of those paths found among the folders already read, in one walk.
    QHash<QString, QModelIndex> indexesOfPaths(const QSet<QString> &paths) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    // The dragged files as an archive of their entries and as file URLs.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    // Whether drops are taken at all (a project is shown).
    void setDropsAccepted(bool accepted) { m_dropsAccepted = accepted; }
    // Local files dropped anywhere on the outline; never the cabinet's own rows.
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;

    // The local paths a drop or paste carries, in order; none when it carries the
    // cabinet's own rows or no local file.
    static QStringList droppedPaths(const QMimeData *data);

Q_SIGNALS:
    // Paths dropped on the outline.
    void pathsDropped(const QStringList &paths);

private:
    bool lessThan(const AssociatedFile *left, const AssociatedFile *right) const;
    void arrangeTop();
    const QList<AssociatedFile *> &arranged(AssociatedFile *folder) const;
    void forgetArrangements();
    void forgetSubtree(const AssociatedFile *root);
    QPixmap icon(const AssociatedFile *file) const;

    QList<AssociatedFilePtr> m_files;
    QList<AssociatedFile *> m_top;
    SortOrder m_sortOrder = SortOrder::AsSent;
    bool m_dropsAccepted = false;
    // Built as folders are shown; the row of each arranged file in its level.
    mutable QHash<const AssociatedFile *, QList<AssociatedFile *>> m_children;
    mutable QHash<const AssociatedFile *, int> m_rows;
    mutable QHash<const AssociatedFile *, QPixmap> m_icons;
};
