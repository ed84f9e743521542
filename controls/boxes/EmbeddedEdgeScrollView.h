#pragma once

#include <QScrollArea>

// A scroll area set into the window: a black outline with a white line under it.
class EmbeddedEdgeScrollView : public QScrollArea
{
    Q_OBJECT

public:
    explicit EmbeddedEdgeScrollView(QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;
};
