#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

class IconViewBox;

// One item of a GradientCollectionView: the object it shows and its view, which shows
// the item's selection.
class SelectionCollectionViewItem : public QObject
{
    Q_OBJECT

public:
    explicit SelectionCollectionViewItem(IconViewBox *view = nullptr, QObject *parent = nullptr);

    IconViewBox *view() const { return m_view; }
    void setView(IconViewBox *view);

    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant &object) { m_representedObject = object; }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

private:
    QPointer<IconViewBox> m_view;
    QVariant m_representedObject;
    bool m_selected = false;
};
