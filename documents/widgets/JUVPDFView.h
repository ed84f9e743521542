#pragma once

#include <QPdfView>

// A PDF view that shows only its background while it has no document to show (none, or
// one that did not load), for windows that place it before their document exists.
class JUVPDFView : public QPdfView
{
    Q_OBJECT

public:
    explicit JUVPDFView(QWidget *parent = nullptr);

    // Whether it has pages to draw.
    bool showsDocument() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
