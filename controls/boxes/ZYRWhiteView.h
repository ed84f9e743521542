#pragma once

#include <QWidget>

// A white background; a click on it ends every drawn editor's edit. With rounded corners
// it is the background of an editing pane.
class ZYRWhiteView : public QWidget
{
    Q_OBJECT

public:
    explicit ZYRWhiteView(QWidget *parent = nullptr, bool rounded = false);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool m_rounded;
};
