#pragma once

#include <QPointer>
#include <QWidget>

class NumberFormatter;
class QPlainTextEdit;

// A drawn text cell on a white ground that rises with a shadow and a blue frame while it
// is edited, and reports every finished edit (changed or not) through `committed`. With a
// formatter the value is a number, shown and read in the formatter's style.
class ZYRRaisedTextEditor : public QWidget
{
    Q_OBJECT

public:
    explicit ZYRRaisedTextEditor(QWidget *parent = nullptr);
    ~ZYRRaisedTextEditor() override;

    QVariant value() const { return m_value; }
    void setValue(const QVariant &value);
    // The text the cell shows for the value; empty when it shows the placeholder.
    QString stringValue() const;
    // Not owned; it must outlive the editor or be taken away first.
    const NumberFormatter *formatter() const { return m_formatter; }
    void setFormatter(const NumberFormatter *formatter);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);
    // Whether resizing the window commits an edit in progress rather than dropping it.
    bool commitsOnWindowResize() const { return m_commitsOnWindowResize; }
    void setCommitsOnWindowResize(bool commits) { m_commitsOnWindowResize = commits; }
    bool isEditing() const { return m_editing; }
    QRectF cellRect() const { return m_cellRect; }
    QPlainTextEdit *fieldEditor() const { return m_editor; }

    // Return inserts a line break while editing (notes); otherwise it ends the edit.
    virtual bool fieldEditorAllowsHardReturns() const { return true; }
    static QColor editingFrameColor();

    void editCell(int cell = 0);
    // Ends the edit without taking the typed text.
    void editOff();
    // Ends an edit in progress as leaving the cell does: the typed text is committed.
    void commitEditing();

Q_SIGNALS:
    void committed(const QVariant &value);
    void controlTextDidEndEditing();
    void action();

protected:
    void setAlignment(Qt::Alignment alignment);
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void endEditing(int movement);

    QVariant m_value;
    QString m_placeholder;
    const NumberFormatter *m_formatter = nullptr;
    QRectF m_cellRect;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_editable = true;
    bool m_editing = false;
    bool m_commitsOnWindowResize = false;
    QPlainTextEdit *m_editor;
    QPointer<QWidget> m_watchedWindow;
};
