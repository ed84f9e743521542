/*
 * Shows a list of files and folders to Qt views as a tree with one column. The list is held twice:
 * m_files owns the top-level entries in the order they were sent, while m_top holds plain pointers
 * to the same entries in the order shown. A folder's children are sorted when its rows are first
 * asked for, and that pass also records their rows in m_rows, from which parent indexes are built.
 * These caches are keyed by raw pointer, so removals and resets clear the affected entries between
 * the matching begin and end calls. A drop adds no rows here: it leaves as a signal carrying the
 * paths.
 */
#include "shell/cabinet/FileCabinetModel.h"

#include "foundation/plist/KeyedArchiver.h"

#include <QBrush>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

using namespace Qt::StringLiterals;

// Marks a drag that began in this list; droppedPaths refuses data carrying it.
const QString FileCabinetModel::MimeType = u"application/x-juvo-associated-files"_s;

FileCabinetModel::FileCabinetModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

void FileCabinetModel::setFiles(const QList<AssociatedFilePtr> &files)
{
    // The caches go before the assignment, which may free the old files: a new file at a reused
    // address would otherwise find a stale row, icon or child list.
    beginResetModel();
    forgetArrangements();
    m_files = files;
    arrangeTop();
    endResetModel();
}

qsizetype FileCabinetModel::indexOfFile(const QString &identifier) const
{
    for (qsizetype i = 0; i < m_files.size(); ++i) {
        if (m_files.at(i)->uniqueIdentifier() == identifier)
            return i;
    }
    return -1;
}

// Puts the file at the given index of the sent order and at the matching row of the shown order.
// The index is clamped, so 9 in a list of three becomes 3. A null file is ignored, and an
// identifier already present is not looked for.
void FileCabinetModel::insertFile(const AssociatedFilePtr &file, qsizetype index)
{
    if (!file)
        return;
    file->checkIsMissingOnDisk();
    index = qBound(qsizetype(0), index, m_files.size());
    qsizetype row = index;
    // While sorted, the row comes from the order and not from the index: "b" sent at index 2 into
    // "a", "c" goes to row 1 of m_top but to position 2 of m_files. The upper bound puts it after
    // entries that compare equal.
    if (m_sortOrder != SortOrder::AsSent)
        row = std::upper_bound(m_top.cbegin(), m_top.cend(), file.get(), [this](const AssociatedFile *a, const AssociatedFile *b) { return lessThan(a, b); })
            - m_top.cbegin();
    else if (index < m_files.size())
        row = m_top.indexOf(m_files.at(index).get());
    beginInsertRows({}, int(row), int(row));
    m_files.insert(index, file);
    m_top.insert(row, file.get());
    // The new row and those after it have moved, and parent() reads these numbers, so they must be
    // right before endInsertRows lets views ask.
    for (qsizetype i = row; i < m_top.size(); ++i)
        m_rows.insert(m_top.at(i), int(i));
    endInsertRows();
}

bool FileCabinetModel::removeFile(const QString &identifier)
{
    const qsizetype index = indexOfFile(identifier);
    if (index < 0)
        return false;
    // This copy keeps the file alive until the method returns; the steps below still follow raw
    // pointers to it after m_files lets go.
    const AssociatedFilePtr file = m_files.at(index);
    const qsizetype row = m_top.indexOf(file.get());
    beginRemoveRows({}, int(row), int(row));
    // Must follow beginRemoveRows, during which parents of rows inside the folder may still be
    // asked for and are looked up in m_rows.
    forgetSubtree(file.get());
    m_files.removeAt(index);
    m_top.removeAt(row);
    for (qsizetype i = row; i < m_top.size(); ++i)
        m_rows.insert(m_top.at(i), int(i));
    endRemoveRows();
    return true;
}

// Resets the whole model, because the new file may sort to another row and brings its own
// children. Views lose expansion and selection unless the caller restores them.
bool FileCabinetModel::replaceFile(const QString &identifier, const AssociatedFilePtr &file)
{
    const qsizetype index = indexOfFile(identifier);
    if (index < 0 || !file)
        return false;
    file->checkIsMissingOnDisk();
    QList<AssociatedFilePtr> files = m_files;
    files[index] = file;
    setFiles(files);
    return true;
}

// An unchanged order returns early and so avoids a reset. m_files is not reordered, which is why
// AsSent can be restored later.
void FileCabinetModel::setSortOrder(SortOrder order)
{
    if (order == m_sortOrder)
        return;
    beginResetModel();
    m_sortOrder = order;
    forgetArrangements();
    arrangeTop();
    endResetModel();
}

void FileCabinetModel::refreshFromDisk(const QSet<QString> &expandedPaths)
{
    beginResetModel();
    forgetArrangements();
    for (const AssociatedFilePtr &file : std::as_const(m_files)) {
        file->checkIsLeaf();
        file->checkIsMissingOnDisk();
        // Folders inside an expanded one come back empty and are read as the view expands
        // them again.
        if (!file->leaf() && expandedPaths.contains(file->path()))
            file->updateToLocalDirectories();
        else
            file->setChildren({});
    }
    arrangeTop();
    endResetModel();
}

// A strict order, as the sort algorithms require. Equal dates fall through to the name, and AsSent
// also compares by name, which is how folder contents are ordered in that mode.
bool FileCabinetModel::lessThan(const AssociatedFile *left, const AssociatedFile *right) const
{
    if (m_sortOrder == SortOrder::DateDescending && left->modificationDate() != right->modificationDate())
        return left->modificationDate() > right->modificationDate();
    return QString::localeAwareCompare(left->fileName(), right->fileName()) < 0;
}

// Rebuilds m_top and its row numbers from m_files. It does not clear m_rows, so callers run
// forgetArrangements first. The stable sort leaves equal entries in the sent order.
void FileCabinetModel::arrangeTop()
{
    m_top.clear();
    m_top.reserve(m_files.size());
    for (const AssociatedFilePtr &file : std::as_const(m_files))
        m_top.append(file.get());
    if (m_sortOrder != SortOrder::AsSent)
        std::stable_sort(m_top.begin(), m_top.end(), [this](const AssociatedFile *a, const AssociatedFile *b) { return lessThan(a, b); });
    for (qsizetype i = 0; i < m_top.size(); ++i)
        m_rows.insert(m_top.at(i), int(i));
}

// Returns the folder's children in shown order, sorting them on the first call and caching the
// result, even an empty one. Children changed afterwards stay unseen until the cache is cleared.
// The reference points into m_children, so it must not be kept across a call that may arrange
// another folder. The folder must not be null.
const QList<AssociatedFile *> &FileCabinetModel::arranged(AssociatedFile *folder) const
{
    auto found = m_children.find(folder);
    if (found != m_children.end())
        return *found;
    QList<AssociatedFile *> children;
    if (!folder->leaf()) {
        const QList<AssociatedFilePtr> &contents = folder->children();
        children.reserve(contents.size());
        for (const AssociatedFilePtr &child : contents)
            children.append(child.get());
    }
    // The disk gives a folder's contents in no order: by name unless sorted otherwise.
    std::stable_sort(children.begin(), children.end(), [this](const AssociatedFile *a, const AssociatedFile *b) { return lessThan(a, b); });
    // Until this has run for a folder, its children have no entry in m_rows and indexOf gives an
    // invalid index for them.
    for (qsizetype i = 0; i < children.size(); ++i)
        m_rows.insert(children.at(i), int(i));
    return *m_children.insert(folder, children);
}

void FileCabinetModel::forgetArrangements()
{
    m_children.clear();
    m_rows.clear();
    m_icons.clear();
}

// Drops the cached entries of the root and of everything below it, found by climbing from each key
// through its parents. The keys are dereferenced, so the files must still be alive.
void FileCabinetModel::forgetSubtree(const AssociatedFile *root)
{
    const auto within = [root](const AssociatedFile *file) {
        for (; file; file = file->parent()) {
            if (file == root)
                return true;
        }
        return false;
    };
    m_children.removeIf([&](auto entry) { return within(entry.key()); });
    m_rows.removeIf([&](auto entry) { return within(entry.key()); });
    m_icons.removeIf([&](auto entry) { return within(entry.key()); });
}

AssociatedFile *FileCabinetModel::fileAt(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this ? static_cast<AssociatedFile *>(index.internalPointer()) : nullptr;
}

// An index carries only a raw pointer, so the owning pointer is searched for in the list that
// holds the file: its parent's children, or m_files at the top level.
AssociatedFilePtr FileCabinetModel::sharedFileAt(const QModelIndex &index) const
{
    const AssociatedFile *file = fileAt(index);
    if (!file)
        return {};
    const QList<AssociatedFilePtr> &level = file->parent() ? file->parent()->children() : m_files;
    for (const AssociatedFilePtr &each : level) {
        if (each.get() == file)
            return each;
    }
    return {};
}

QModelIndex FileCabinetModel::indexOf(const AssociatedFile *file) const
{
    const auto row = file ? m_rows.constFind(file) : m_rows.cend();
    if (row == m_rows.cend())
        return {};
    return createIndex(*row, 0, const_cast<AssociatedFile *>(file));
}

QModelIndex FileCabinetModel::indexOfPath(const QString &path) const
{
    return indexesOfPaths({path}).value(path);
}

// Searches the top level first, then the folders already arranged, and stops once each path is
// found. Folders not yet arranged are not entered, so paths inside them are missing from the
// result. When a path occurs twice, the first one met wins.
QHash<QString, QModelIndex> FileCabinetModel::indexesOfPaths(const QSet<QString> &paths) const
{
    QHash<QString, QModelIndex> found;
    QList<const QList<AssociatedFile *> *> levels{&m_top};
    while (!levels.isEmpty() && found.size() < paths.size()) {
        for (AssociatedFile *file : *levels.takeLast()) {
            if (paths.contains(file->path()) && !found.contains(file->path())) {
                found.insert(file->path(), indexOf(file));
                if (found.size() == paths.size())
                    break;
            }
            // The pointers kept in levels stay valid because nothing in this loop inserts into
            // m_children.
            if (const auto read = m_children.constFind(file); read != m_children.cend())
                levels.append(&*read);
        }
    }
    return found;
}

QModelIndex FileCabinetModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const QList<AssociatedFile *> &level = parent.isValid() ? arranged(fileAt(parent)) : m_top;
    if (row >= level.size())
        return {};
    return createIndex(row, 0, level.at(row));
}

QModelIndex FileCabinetModel::parent(const QModelIndex &child) const
{
    const AssociatedFile *file = fileAt(child);
    // A top-level file has a null parent, for which indexOf returns the invalid index that Qt
    // takes as the root.
    return file ? indexOf(file->parent()) : QModelIndex();
}

int FileCabinetModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_top.size());
    if (parent.column() != 0)
        return 0;
    return int(arranged(fileAt(parent)).size());
}

int FileCabinetModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// Answers from the leaf flag without arranging the folder, so a folder can be expanded even while
// rowCount gives 0 for it.
bool FileCabinetModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !m_top.isEmpty();
    const AssociatedFile *file = fileAt(parent);
    return file && parent.column() == 0 && !file->leaf();
}

QPixmap FileCabinetModel::icon(const AssociatedFile *file) const
{
    auto found = m_icons.constFind(file);
    if (found != m_icons.cend())
        return *found;
    QPixmap pixmap;
    if (!file->image().isEmpty())
        pixmap.loadFromData(file->image(), "PNG");
    // A missing or undecodable image is cached as a null pixmap, so decoding is not tried again at
    // each redraw.
    return *m_icons.insert(file, pixmap);
}

QVariant FileCabinetModel::data(const QModelIndex &index, int role) const
{
    AssociatedFile *file = fileAt(index);
    if (!file)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Without a stored name the last part of the path is shown: "/docs/plan.pdf" gives
        // "plan.pdf".
        return file->fileName().isEmpty() ? QFileInfo(file->path()).fileName() : file->fileName();
    case Qt::DecorationRole: {
        const QPixmap pixmap = icon(file);
        return pixmap.isNull() ? QVariant() : QVariant(pixmap);
    }
    case Qt::ForegroundRole:
        // Checked on insert and on refresh from disk, never per redraw.
        return file->isMissingOnDisk() ? QVariant(QBrush(Qt::red)) : QVariant();
    case Qt::ToolTipRole:
        return file->path();
    default:
        return {};
    }
}

Qt::ItemFlags FileCabinetModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the empty area around the rows, so files can be dropped there
    // too.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList FileCabinetModel::mimeTypes() const
{
    return {MimeType, u"text/uri-list"_s};
}

// Packs the files twice: archived under the private type, and as URLs that other programs can
// read. Repeated indexes of one file count once. The caller owns the result; null means there is
// nothing to drag.
QMimeData *FileCabinetModel::mimeData(const QModelIndexList &indexes) const
{
    QList<AssociatedFilePtr> files;
    QList<QUrl> urls;
    for (const QModelIndex &index : indexes) {
        const AssociatedFilePtr file = sharedFileAt(index);
        if (!file || files.contains(file))
            continue;
        files.append(file);
        urls.append(file->fileURL());
    }
    if (files.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(MimeType, KeyedArchiver::archivedObjects(files));
    data->setUrls(urls);
    return data;
}

Qt::DropActions FileCabinetModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::LinkAction;
}

Qt::DropActions FileCabinetModel::supportedDropActions() const
{
    // Never a move: the files stay where the user keeps them.
    return Qt::CopyAction | Qt::LinkAction;
}

// Returns the local paths in the order of the URLs, skipping those that are not local files. Data
// dragged from this list gives none, so its own entries are not added again.
QStringList FileCabinetModel::droppedPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || data->hasFormat(MimeType) || !data->hasUrls())
        return paths;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// The position is ignored: a drop onto a folder counts the same as one between rows.
bool FileCabinetModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    return m_dropsAccepted && !droppedPaths(data).isEmpty();
}

bool FileCabinetModel::dropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &)
{
    const QStringList paths = droppedPaths(data);
    if (!m_dropsAccepted || paths.isEmpty())
        return false;
    // The service's answers add the rows.
    Q_EMIT pathsDropped(paths);
    return true;
}
