#pragma once

#include <QWidget>

// A view that only groups others; it draws nothing.
class EmbeddedEdgeView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};
