#pragma once

#include <QTabWidget>

// A tab view whose page area is white inside a grey outline.
class WhiteBackgroundTabView : public QTabWidget
{
    Q_OBJECT

public:
    explicit WhiteBackgroundTabView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
