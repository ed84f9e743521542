#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;

// A drawn one-line text cell with a grey placeholder, edited in place like the value
// controls. A string set to nothing shows the placeholder; an empty string stays empty.
class PopUpTextEditor : public QWidget
{
    Q_OBJECT

public:
    explicit PopUpTextEditor(QWidget *parent = nullptr);

    QString stringValue() const { return m_value.value_or(QString()); }
    bool showsPlaceholder() const { return !m_value.has_value(); }
    void setStringValue(const std::optional<QString> &value);
    QString placeHolderString() const { return m_placeholder; }
    void setPlaceHolderString(const QString &placeholder);
    bool editable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    int selected() const { return m_selected; }
    void setSelected(int selected);
    bool isUsingFieldEditor() const { return m_editing; }
    QRectF cellRect() const { return m_cellRect; }
    QLineEdit *fieldEditor() const { return m_editor; }

    void editCell(int cell = 0);
    void editOff();

Q_SIGNALS:
    void controlTextDidEndEditing();
    void action();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void endEditing(int movement);

    std::optional<QString> m_value;
    QString m_placeholder;
    QRectF m_cellRect;
    int m_selected = -1;
    bool m_editable = true;
    bool m_editing = false;
    QLineEdit *m_editor;
};
