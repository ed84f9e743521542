#pragma once

#include <QFrame>

// The view of one item of a collection view: a white card with a shadow, on the
// selection colour while selected. Clicks pass through to the collection view.
class IconViewBox : public QFrame
{
    Q_OBJECT

public:
    explicit IconViewBox(QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The card: the bounds inset by 20 across and 30 down, raised 5 so that the shadow
    // below it stays inside the box.
    QRect shadowRect() const;
    static QRect shadowRectInBounds(const QRect &bounds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
};
