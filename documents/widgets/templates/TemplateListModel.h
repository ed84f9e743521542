#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <memory>

class JUVTemplate;
class TemplatesWindowController;

// The library's list as rows in its order: a template's thumbnail and name, and its kind.
// Rows are dragged as a block between rows (never onto one) to reorder the library.
class TemplateListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, TypeColumn, ColumnCount };
    enum Role { IdentifierRole = Qt::UserRole + 1 };
    // The drag's type; only rows of a list carry it.
    static const QString MimeType;

    explicit TemplateListModel(TemplatesWindowController &library, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override { return {MimeType}; }
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent) override;

    std::shared_ptr<JUVTemplate> templateAt(int row) const;
    // The row of the template; -1 when it is not listed.
    int rowOf(const QString &identifier) const;

Q_SIGNALS:
    // Dragged rows landed as one block.
    void rowsDropped(int first, int count);

private:
    TemplatesWindowController &m_library;
};
