#pragma once

#include <QLabel>

// A label whose text looks etched into the window: a light copy one point lower under the
// dark text (lighter dark text on light copy when highlighted).
class EtchedTextField : public QLabel
{
    Q_OBJECT

public:
    explicit EtchedTextField(const QString &text = QString(), QWidget *parent = nullptr);

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);

    // Where the text starts: at the left, right-aligned, or centred in the field.
    static int textX(int fieldWidth, int textWidth, Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_highlighted = false;
};
