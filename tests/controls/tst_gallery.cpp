/*
 * Builds one widget per named entry, shows it at a fixed size under a light and a dark application
 * palette, grabs its picture and checks the result. Helpers make widgets with sample content,
 * entries() maps a name to a size and a factory, and both tests go through grabEntry(), which owns
 * the widget for one grab. render() searches the live widget for cut buttons and stray scrolling
 * controls, while textIsLegible() gets a text rectangle from it and measures contrast there in the
 * picture. Names tie this together: textEntries() must list keys of entries(), and some name
 * endings choose the row that textArea() measures.
 */
#include "Gallery.h"
#include "controls/boxes/DropShadowView.h"
#include "controls/boxes/EmbeddedEdgeScrollView.h"
#include "controls/boxes/GraphiteCornerView.h"
#include "controls/boxes/GrayGradientBackgroundView.h"
#include "controls/boxes/GrayGradientReversedBackgroundView.h"
#include "controls/boxes/MetalBorderView.h"
#include "controls/boxes/ProjectHeaderBox.h"
#include "controls/boxes/RoundedRectFillBox.h"
#include "controls/boxes/WhiteBackgroundView.h"
#include "controls/boxes/ZYRBlueBackgroundBox.h"
#include "controls/boxes/ZYRDigitalBox.h"
#include "controls/boxes/ZYRMetalBox.h"
#include "controls/boxes/ZYRWhiteBackgroundBox.h"
#include "controls/boxes/ZYRWhiteView.h"
#include "controls/buttons/ActionButton.h"
#include "controls/buttons/AlwaysPopUpImage.h"
#include "controls/buttons/ImageResizeButton.h"
#include "controls/cells/HeaderCells.h"
#include "controls/cells/ImageAndTextCell.h"
#include "controls/cells/ImageAquaButtonCell.h"
#include "controls/cells/SourceListCells.h"
#include "controls/cells/TextCells.h"
#include "controls/cells/ZYRMTextFieldCell.h"
#include "controls/cells/ZYRTitledImageCell.h"
#include "controls/editors/MarkupControl.h"
#include "controls/editors/PopUpTextEditor.h"
#include "controls/editors/ProjectDiscountControl.h"
#include "controls/editors/ProjectRateEditor.h"
#include "controls/editors/TaxControl.h"
#include "controls/editors/WBTimeControl.h"
#include "controls/lists/BillingTableView.h"
#include "controls/pickers/CalendarMonth.h"
#include "controls/pickers/WBSearchTextField.h"
#include "controls/pickers/ZYRCalendar.h"
#include "controls/pickers/ZYRMComboBox.h"
#include "controls/tables/EmptyMessage.h"
#include "controls/tables/ZYROutlineView.h"
#include "controls/tabs/WhiteBackgroundTabView.h"
#include "controls/tabs/ZYRMTabBarControl.h"
#include "controls/views/EtchedTextField.h"
#include "controls/views/GradientCollectionView.h"
#include "controls/views/GradientScrollView.h"
#include "controls/views/IconViewBox.h"
#include "controls/views/SelectionCollectionViewItem.h"
#include "controls/views/ZYRCautionBarView.h"
#include "controls/views/ZYRMReflectedImageView.h"
#include "controls/windows/ArrowPopupWindow.h"
#include "controls/windows/PopUpListTableView.h"
#include "foundation/numbers/NumberFormatter.h"

#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

QPixmap glyph(int side, const QColor &color)
{
    QPixmap image(side, side);
    // A new pixmap has undefined content, so it is cleared before painting; otherwise the corners
    // outside the circle would show leftover pixels.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(QPen(color.darker(), 1.5));
    // The 2 pixel margin leaves room for the outline: half of the 1.5 wide pen lies outside the
    // ellipse and would be clipped at the edge without it.
    painter.drawEllipse(QRectF(2, 2, side - 4, side - 4));
    painter.setPen(QPen(Qt::white, 2));
    painter.drawLine(QPointF(side / 2.0, 6), QPointF(side / 2.0, side - 6));
    return image;
}

// A black triangle pointing down, 8 wide and 5 high, used as the second image of the pop-up image
// entries.
QPixmap arrow()
{
    QPixmap image(8, 8);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygonF({QPointF(0, 2), QPointF(8, 2), QPointF(4, 7)}));
    return image;
}

QImage photo()
{
    QImage image(96, 64, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 64);
    sky.setColorAt(0, QColor(70, 130, 210));
    sky.setColorAt(1, QColor(230, 200, 120));
    // The image is not cleared first because this opaque gradient covers every pixel of it.
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(40, 110, 50));
    // The ellipse is larger than the picture and reaches down to y 100, so only its top shows, as
    // a hill along the lower edge of the 96 by 64 image.
    painter.drawEllipse(QRect(-20, 40, 140, 60));
    return image;
}

// Fills a collection view with count labelled boxes and selects the one at the zero-based index
// selected. The entries pass (3, 1), which selects "Template 2", and (0, -1) for a view with
// neither items nor a selection.
GradientCollectionView *collection(int count, int selected)
{
    auto *view = new GradientCollectionView;
    for (int i = 0; i < count; ++i) {
        auto *box = new IconViewBox;
        // The label is a child of the box, so it moves with the box wherever the view places the
        // item.
        auto *label = new QLabel(u"Template %1"_s.arg(i + 1), box);
        label->setAlignment(Qt::AlignCenter);
        // The box has not been laid out yet, so its bounds are written out as 160 by 140. Three
        // such boxes side by side give the 480 by 140 of the collection_view entry; change the
        // numbers together.
        label->setGeometry(IconViewBox::shadowRectInBounds(QRect(0, 0, 160, 140)));
        view->addItem(new SelectionCollectionViewItem(box));
    }
    // The index refers to items already added, so the selection comes after the loop.
    view->setSelectionIndex(selected);
    return view;
}

// Makes a background box of the given type, 300 wide, with two buttons on it, so that the picture
// shows the background behind real content. The optional state function receives the finished box
// to switch it to another look.
template<typename Box>
Box *strip(int height, std::function<void(Box *)> state = {})
{
    auto *box = new Box;
    box->resize(300, height);
    // The buttons fit the strip, as its size switch keeps them.
    const int side = std::min(32, height - 6);
    // Centres the buttons vertically. A height of 60 gives side 32 and top 14; a height of 30
    // gives side 24 and top 3.
    const int top = (height - side) / 2;
    auto *add = new ImageResizeButton(box);
    add->setImage(glyph(32, QColor(60, 140, 60)));
    add->setGeometry(6, top, 32, 32);
    // The button gets its full 32 by 32 frame first and is then scaled down to the side computed
    // above, so the scaling starts from the full size.
    add->setFrameByScalingImage(QRect(6, top, side, side));
    auto *menu = new AlwaysPopUpImage(glyph(32, QColor(90, 90, 160)), QPixmap(), box);
    // The second button starts 6 pixels after the first, which ends at 6 + side: at x 44 for a
    // side of 32 and at x 36 for 24.
    menu->setFrameByScalingImage(QRect(side + 12, top, side, side));
    // An empty std::function tests false, so entries without a special state skip the call. It
    // runs last because a state such as showSmallSize() has to find the buttons already in the
    // box.
    if (state)
        state(box);
    return box;
}

ZYRMTabBarControl *tabBar(bool withTabs)
{
    auto *bar = new ZYRMTabBarControl;
    bar->setObjectName(u"Views"_s);
    if (withTabs) {
        bar->addTab(u"Clients"_s);
        bar->addTab(u"Job Events"_s);
        bar->addTab(u"Billing"_s);
        // Counts, indicator and current tab are addressed by position, so the tabs must exist
        // before these calls. Position 1 is "Job Events", which gets a two-digit count and becomes
        // current; position 2, "Billing", gets the indicator and a one-digit count.
        bar->setTabObjectCount(1, 12);
        bar->setTabIndicatorVisible(2, true);
        bar->setTabObjectCount(2, 1);
        bar->setCurrentIndex(1);
    }
    return bar;
}

// Wraps a 200 by 100 label in a popup whose arrow side is given by an ArrowPopupGeometry value.
// The entry sizes follow that side: above or below the point the popup is grabbed at 204 by 120,
// left or right of it at 220 by 104, so a new entry has to pick the size that matches its side.
ArrowPopupWindow *arrowPopup(int side, std::function<void(ArrowPopupWindow *)> state = {})
{
    auto *view = new QLabel(u"Inspector"_s);
    view->setAlignment(Qt::AlignCenter);
    view->resize(200, 100);
    auto *popup = new ArrowPopupWindow(view, QPointF(400, 300), nullptr, side, 10);
    popup->setBackgroundColor(QColor(236, 236, 236));
    popup->setBorderColor(QColor(120, 120, 120));
    // Runs after the colours are set, so a state function may override them as well as the arrow
    // and corner settings.
    if (state)
        state(popup);
    return popup;
}

WBSearchTextField *searchField(std::function<void(WBSearchTextField *)> state = {})
{
    auto *field = new WBSearchTextField;
    // The field is the menu's parent, so the menu is destroyed with the field.
    auto *menu = new QMenu(field);
    QAction *name = menu->addAction(u"Name"_s);
    name->setCheckable(true);
    name->setChecked(true);
    // The action is made checkable before it is checked, since Qt ignores setChecked() on an
    // action that is not checkable, and it is complete before it is marked and its menu handed to
    // the field.
    WBSearchTextField::markScopeItem(name);
    field->setScopeMenu(menu);
    if (state)
        state(field);
    return field;
}

// A timed job event of 2:45 with taxes of 7.25 and 0 and a markup of 15.
ValueCellRules::Event jobEvent()
{
    // Only the fields set below differ from the defaults of the event type; the controls built by
    // valueControl() share these values.
    ValueCellRules::Event event;
    event.identifier = u"E1"_s;
    event.hours = 2;
    event.minutes = 45;
    event.tax1 = 7.25f;
    event.markupRate = 15;
    return event;
}

// Works for control types that take an event through setCurrentEvent(). A selected of -1 is used
// by the entries shown without a selection, while 0 and 1 name a cell. The 120 by 34 set here is a
// starting size: grabEntry() resizes to the entry's own size, such as 140 by 34 for the tax
// control.
template<typename Control>
Control *valueControl(int selected)
{
    auto *control = new Control;
    control->resize(120, 34);
    control->setCurrentEvent(jobEvent(), true);
    control->setSelected(selected);
    return control;
}

// Cells over a two-row list, the second row selected: by default a client with a detail
// line and one with an image.
QListView *cellList(QStyledItemDelegate *cell, const QString &first = u"Acme Industries\nSan Francisco"_s, const QString &second = u"Baker & Sons"_s,
                    int rowHeight = 0)
{
    auto *model = new QStandardItemModel;
    auto *firstItem = new QStandardItem(first);
    auto *secondItem = new QStandardItem(second);
    // Only the second row has an image, so one picture shows the cell with and without a
    // decoration. Entries that pass an empty string for that row therefore still draw the glyph
    // there.
    secondItem->setData(glyph(16, QColor(60, 140, 60)), Qt::DecorationRole);
    // A height of 0 stores no size hint and leaves the row height to the delegate. With a height
    // given, two rows have to fit the entry: 44 makes 88 of the 100 pixels in
    // vertically_aligned_text_cell. The scroll bars are off, so rows that do not fit would be cut
    // without render() reporting it.
    if (rowHeight > 0) {
        firstItem->setSizeHint(QSize(100, rowHeight));
        secondItem->setSizeHint(QSize(100, rowHeight));
    }
    model->appendRow(firstItem);
    model->appendRow(secondItem);
    auto *list = new QListView;
    // QListView owns neither the model nor the delegate it is given. Making both children of the
    // list ties their lifetime to it, so a factory needs to return only the list.
    model->setParent(list);
    cell->setParent(list);
    list->setModel(model);
    list->setItemDelegate(cell);
    // In the list's default single selection mode the current index is also the selected one. This
    // must follow setModel(), which replaces the selection model.
    list->setCurrentIndex(model->index(1, 0));
    // Two rows that fit: no scroll bars beside the cells.
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

// A table whose header is the given header view, two columns and a row.
QTableView *headerTable(QHeaderView *header)
{
    auto *table = new QTableView;
    auto *model = new QStandardItemModel(1, 2, table);
    model->setHorizontalHeaderLabels({u"Client"_s, u"Amount"_s});
    model->setItem(0, 0, new QStandardItem(u"Acme Industries"_s));
    model->setItem(0, 1, new QStandardItem(u"1,250.00"_s));
    // The header arrives without a parent; from here on the table owns it and destroys it. A
    // header can therefore serve one table only, and the factories create a new one per call.
    header->setParent(table);
    table->setHorizontalHeader(header);
    table->setModel(model);
    table->verticalHeader()->hide();
    // Measures the labels and the row, so it has to come after both the header and the model are
    // in place.
    table->resizeColumnsToContents();
    return table;
}

// Shared by two entries that show the same picture but are measured at different rows, chosen in
// textArea() by the entry's name.
QWidget *jobEventOutline()
{
    auto *outline = new ZYROutlineView;
    auto *model = new QStandardItemModel(0, 2, outline);
    model->setHorizontalHeaderLabels({u"Job Event"_s, u"Time"_s});
    model->appendRow({new QStandardItem(u"Design"_s), new QStandardItem(u"02:45"_s)});
    model->appendRow({new QStandardItem(u"Meeting"_s), new QStandardItem(u"01:00"_s)});
    outline->setModel(model);
    return outline;
}

// What is needed to show one control: the size at which it is grabbed, and how to build it.
struct Entry
{
    // In device-independent pixels; render() multiplies it by the device pixel ratio before
    // comparing it with the image.
    QSize size;
    // Returns a new widget without a parent on each call. The caller takes ownership, and a widget
    // kept or shared by the factory would be deleted twice.
    std::function<QWidget *()> make;
};

// Where a control's text stands, in the control's own coordinates, for measuring how
// well it reads.
QRect textArea(const QString &name, QWidget *widget)
{
    // The casts are tried in order and the first match wins, which also catches derived classes. A
    // branch for a derived class must therefore stand before the branch of its base class.
    if (auto *control = qobject_cast<WBTimeControl *>(widget))
        return control->cellRect(0).toRect().adjusted(2, 1, -2, -1);
    if (auto *raised = qobject_cast<ZYRRaisedTextEditor *>(widget))
        return raised->cellRect().toRect().adjusted(1, 1, -1, -1);
    if (auto *popUp = qobject_cast<PopUpTextEditor *>(widget))
        return popUp->cellRect().toRect().adjusted(1, 1, -1, -1);
    if (auto *field = qobject_cast<WBSearchTextField *>(widget))
        return field->textFrame().adjusted(0, 2, 0, -2);
    if (auto *calendar = qobject_cast<ZYRCalendar *>(widget)) {
        // The 20th of the month: a day that is neither selected nor outside the month.
        const QToolButton *day = calendar->cell(CalendarMonth::tagForDate(QDate(2024, 5, 20)));
        return day->geometry().adjusted(2, 2, -2, -2);
    }
    if (auto *outline = qobject_cast<ZYROutlineView *>(widget)) {
        // Both bands: the first row on the band colour, the second on the plain ground.
        const int row = name.endsWith(u"second_row") ? 1 : 0;
        const QRect cell = outline->visualRect(outline->model()->index(row, 0));
        // visualRect() is in viewport coordinates, while the picture is of the whole outline with
        // its header, so the viewport's position is added.
        return cell.translated(outline->viewport()->pos()).adjusted(1, 0, -1, 0);
    }
    if (auto *view = qobject_cast<GradientCollectionView *>(widget)) {
        const auto labels = view->findChildren<QLabel *>();
        // first() needs at least one label, so an entry without items, such as
        // collection_view_empty, cannot be listed in textEntries(). With index 1 selected, the
        // label wanted here is that of an unselected item.
        const QLabel *label = labels.first();
        const QRect text(label->mapTo(view, QPoint(0, 0)), label->size());
        // Keeps the middle half of the label's width and a band about 16 pixels high around its
        // centre, where the centred text stands. A label of 120 by 100 gives a rectangle of 60 by
        // 16, inset by 30 at the sides and 42 above and below.
        return text.adjusted(label->width() / 4, label->height() / 2 - 8, -label->width() / 4, -(label->height() / 2 - 8));
    }
    if (auto *billing = qobject_cast<BillingTableView *>(widget)) {
        // The message has no widget of its own, so its box is computed from the viewport and the
        // text, then moved into the table's coordinates like the row rectangles.
        const QRectF box = EmptyMessage::boxForMessage(billing->viewport()->rect(), billing->emptyMessage());
        return box.toRect().translated(billing->viewport()->pos()).adjusted(3, 3, -3, -3);
    }
    if (auto *list = qobject_cast<QListView *>(widget)) {
        // The second row is the selected one.
        const int row = name.endsWith(u"_selected") ? 1 : 0;
        return list->visualRect(list->model()->index(row, 0)).translated(list->viewport()->pos());
    }
    if (auto *table = qobject_cast<QTableView *>(widget)) {
        const QHeaderView *header = table->horizontalHeader();
        // Only the first column's section is measured, the one labelled "Client". Its width comes
        // from sectionSize(0), since the header itself spans both columns.
        return QRect(header->pos(), QSize(header->sectionSize(0), header->height())).adjusted(1, 1, -1, -1);
    }
    // A widget that none of the casts matches is measured as a whole.
    return widget->rect();
}

// The entries whose text a user must be able to read, with a second row for the
// outline's plain band.
const QStringList &textEntries()
{
    // Each name must be a key of entries(), because grabEntry() looks it up with at(), which
    // throws for an unknown one. An entry also needs a fitting branch in textArea() unless its
    // text fills the whole widget.
    static const QStringList names = {u"time_control"_s,
                                      u"tax_control_selected"_s,
                                      u"markup_control"_s,
                                      u"discount_control_selected"_s,
                                      u"raised_editor"_s,
                                      u"raised_editor_empty"_s,
                                      u"rate_editor_formatted"_s,
                                      u"popup_text_editor"_s,
                                      u"popup_text_editor_value"_s,
                                      u"vertically_aligned_text_cell"_s,
                                      u"source_list_text_cell_selected"_s,
                                      u"search_field_cancel"_s,
                                      u"calendar"_s,
                                      u"billing_table_empty"_s,
                                      u"job_event_outline"_s,
                                      u"job_event_outline_second_row"_s,
                                      u"collection_view"_s,
                                      u"badged_text_cell"_s,
                                      u"etched_text"_s,
                                      u"graphite_column_header"_s,
                                      u"metal_column_header"_s};
    return names;
}

// The table is built once and holds only factories, so no widget exists until a test asks for one
// and each grab gets a fresh one. The map sorts by name, which sets the order of the test rows. Of
// two entries with the same name only one is kept, without a warning, so names must be unique.
const std::map<QString, Entry> &entries()
{
    static const std::map<QString, Entry> table = {
        {u"time_control"_s, {{120, 34}, [] { return valueControl<WBTimeControl>(-1); }}},
        {u"time_control_selected"_s, {{120, 34}, [] { return valueControl<WBTimeControl>(1); }}},
        {u"tax_control_selected"_s, {{140, 34}, [] { return valueControl<TaxControl>(0); }}},
        {u"markup_control"_s, {{90, 34}, [] { return valueControl<MarkupControl>(-1); }}},
        {u"discount_control_selected"_s,
         {{90, 34},
          [] {
              // Takes a project rather than a job event, so valueControl() cannot build it.
              auto *control = new ProjectDiscountControl;
              control->setCurrentProject(ProjectEditingController::Project{u"P1"_s, u"C1"_s, 12.5f});
              control->setSelected(0);
              return control;
          }}},
        {u"raised_editor"_s,
         {{220, 70},
          [] {
              auto *editor = new ZYRRaisedTextEditor;
              editor->setValue(u"Bring the plans\nand the keys"_s);
              return editor;
          }}},
        {u"raised_editor_empty"_s, {{220, 70}, [] { return new ZYRRaisedTextEditor; }}},
        {u"rate_editor"_s, {{120, 40}, [] { return new ProjectRateEditor; }}},
        {u"rate_editor_formatted"_s,
         {{120, 40},
          [] {
              // The editor is given a pointer to the formatter, which therefore has to outlive it.
              // Being static it lasts for the whole run; the settings below are simply applied
              // again on each call.
              static NumberFormatter currency;
              currency.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
              currency.setNumberStyle(NumberFormatter::Style::Currency);
              auto *editor = new ProjectRateEditor;
              editor->setFormatter(&currency);
              editor->setValue(1250.5);
              return editor;
          }}},
        {u"popup_text_editor"_s, {{200, 36}, [] { return new PopUpTextEditor; }}},
        {u"popup_text_editor_value"_s,
         {{200, 36},
          [] {
              auto *editor = new PopUpTextEditor;
              editor->setStringValue(u"Lunch with the client"_s);
              editor->setSelected(0);
              return editor;
          }}},
        {u"billing_table_empty"_s,
         {{300, 160},
          [] {
              auto *table = new BillingTableView;
              // A model with columns but no rows: the header shows its labels while the body has
              // nothing but the message to draw.
              auto *model = new QStandardItemModel(0, 2, table);
              model->setHorizontalHeaderLabels({u"Invoice"_s, u"Amount"_s});
              table->setModel(model);
              table->setEmptyMessage(u"No Invoices"_s);
              return table;
          }}},
        {u"job_event_outline"_s, {{300, 160}, jobEventOutline}},
        {u"job_event_outline_second_row"_s, {{300, 160}, jobEventOutline}},
        {u"white_view"_s, {{300, 240}, [] { return new ZYRWhiteView(nullptr, true); }}},
        {u"image_and_text_cell"_s, {{220, 80}, [] { return cellList(new ImageAndTextCell); }}},
        {u"client_name_cell"_s,
         {{220, 80},
          [] {
              auto *cell = new ZYRMTextFieldCell;
              cell->setIsSourcelist(true);
              return cellList(cell);
          }}},
        {u"source_list_text_cell"_s, {{220, 80}, [] { return cellList(new SourceListTextCell, u"Inbox\n3 new"_s, u"Projects\nActive"_s, 36); }}},
        {u"source_list_text_cell_selected"_s, {{220, 80}, [] { return cellList(new SourceListTextCell, u"Inbox"_s, u"Projects"_s, 36); }}},
        {u"source_list_image_cell"_s, {{60, 60}, [] { return cellList(new SourceListImageCell, QString(), QString(), 24); }}},
        {u"text_on_image_cell"_s,
         {{60, 60},
          [] {
              auto *cell = new TextOnImageCell;
              cell->setImage(glyph(18, QColor(200, 60, 50)));
              return cellList(cell, u"0"_s, u"7"_s, 24);
          }}},
        {u"white_selection_text_cell"_s,
         {{220, 80},
          [] {
              auto *cell = new ZYRWhiteSelectionTextFieldCell;
              cell->setAlignVertically(true);
              cell->setIsSourcelist(true);
              return cellList(cell, u"Design"_s, u"Meeting"_s, 30);
          }}},
        {u"vertically_aligned_text_cell"_s,
         {{220, 100}, [] { return cellList(new ZYRVerticallyAlignedTextCell, u"A long description of the work done"_s, u"Short"_s, 44); }}},
        {u"attributed_text_cell"_s, {{220, 60}, [] { return cellList(new AttributedTextCell, u"Paid"_s, u"Overdue"_s); }}},
        {u"badged_text_cell"_s, {{120, 60}, [] { return cellList(new BadgedTextFieldCell, u"12"_s, QString()); }}},
        {u"titled_image_cell"_s,
         {{120, 130},
          [] {
              auto *cell = new ZYRTitledImageCell;
              cell->setImageTitle(u"Invoice"_s);
              return cellList(cell, QString(), QString(), 60);
          }}},
        {u"graphite_column_header"_s, {{240, 80}, [] { return headerTable(new ZYRTableColumnHeaderCell(Qt::Horizontal)); }}},
        {u"metal_column_header"_s,
         {{240, 80},
          [] {
              auto *header = new iTableColumnHeaderCell(Qt::Horizontal);
              header->setDrawsVerticalLineDivider(true);
              return headerTable(header);
          }}},
        {u"blue_header_view"_s, {{240, 100}, [] { return headerTable(new ZYRBlueHeaderView(Qt::Horizontal)); }}},
        {u"etched_text"_s, {{160, 24}, [] { return new EtchedTextField(u"No Selection"_s); }}},
        {u"etched_text_highlighted"_s,
         {{160, 24},
          [] {
              auto *field = new EtchedTextField(u"No Selection"_s);
              field->setAlignment(Qt::AlignCenter);
              field->setHighlighted(true);
              return field;
          }}},
        {u"caution_bar"_s, {{240, 12}, [] { return new ZYRCautionBarView; }}},
        {u"icon_view_box"_s, {{160, 140}, [] { return new IconViewBox; }}},
        {u"icon_view_box_selected"_s,
         {{160, 140},
          [] {
              auto *box = new IconViewBox;
              box->setSelected(true);
              return box;
          }}},
        {u"collection_view"_s, {{480, 140}, [] { return collection(3, 1); }}},
        {u"collection_view_empty"_s, {{320, 140}, [] { return collection(0, -1); }}},
        {u"gradient_scroll_view"_s, {{200, 120}, [] { return new GradientScrollView; }}},
        {u"reflected_image"_s,
         {{128, 128},
          [] {
              auto *view = new ZYRMReflectedImageView;
              view->setImage(photo());
              return view;
          }}},
        {u"reflected_image_empty"_s, {{128, 128}, [] { return new ZYRMReflectedImageView; }}},
        {u"button_regular"_s,
         {{32, 32},
          [] {
              auto *button = new ZYRButton;
              button->setImage(glyph(32, QColor(200, 80, 60)));
              return button;
          }}},
        {u"button_small"_s,
         {{24, 24},
          [] {
              auto *button = new ZYRButton;
              button->setImage(glyph(32, QColor(200, 80, 60)));
              button->setControlSize(ZYRButton::Small);
              return button;
          }}},
        {u"button_pressed"_s,
         {{32, 32},
          [] {
              auto *button = new ZYRButton;
              button->setImage(glyph(32, QColor(200, 80, 60)));
              // setDown() gives the pressed look without emitting pressed() or clicked(), so
              // nothing is triggered while the picture is taken.
              button->setDown(true);
              return button;
          }}},
        {u"button_disabled"_s,
         {{32, 32},
          [] {
              auto *button = new ZYRButton;
              button->setImage(glyph(32, QColor(200, 80, 60)));
              button->setEnabled(false);
              return button;
          }}},
        {u"popup_image"_s, {{32, 32}, [] { return new PopUpImage(glyph(24, QColor(50, 120, 200)), arrow()); }}},
        {u"popup_image_disabled"_s,
         {{32, 32},
          [] {
              auto *button = new PopUpImage(glyph(24, QColor(50, 120, 200)), arrow());
              button->setEnabled(false);
              return button;
          }}},
        {u"action_button"_s,
         {{24, 24},
          [] {
              auto *button = new ActionButton;
              button->setImage(glyph(20, QColor(120, 120, 120)));
              return button;
          }}},
        {u"image_resize_button_large"_s,
         {{32, 32},
          [] {
              auto *button = new ImageResizeButton;
              button->resize(32, 32);
              button->setImage(glyph(32, QColor(60, 140, 60)));
              return button;
          }}},
        {u"image_resize_button_small"_s,
         {{32, 16},
          [] {
              auto *button = new ImageResizeButton;
              button->resize(32, 32);
              button->setImage(glyph(32, QColor(60, 140, 60)));
              // The frame asked for is 16 by 16, yet the entry expects a widget of 32 by 16.
              // grabEntry() does not resize this class, so render() compares the size the button
              // has given itself.
              button->setFrameByScalingImage(QRect(0, 0, 16, 16));
              return button;
          }}},
        {u"aqua_button_off"_s,
         {{80, 26},
          [] {
              auto *button = new AquaButtonCell;
              button->setText(u"Day"_s);
              return button;
          }}},
        {u"aqua_button_on"_s,
         {{80, 26},
          [] {
              auto *button = new AquaButtonCell;
              button->setText(u"Week"_s);
              button->setChecked(true);
              return button;
          }}},
        {u"aqua_button_pressed"_s,
         {{80, 26},
          [] {
              auto *button = new AquaButtonCell;
              button->setText(u"Month"_s);
              button->setDown(true);
              return button;
          }}},
        {u"aqua_button_disabled"_s,
         {{80, 26},
          [] {
              auto *button = new AquaButtonCell;
              button->setText(u"Year"_s);
              button->setEnabled(false);
              return button;
          }}},
        {u"image_aqua_button"_s,
         {{40, 26},
          [] {
              auto *button = new ImageAquaButtonCell;
              button->setImage(glyph(16, QColor(200, 80, 60)));
              button->setTag(1);
              button->setChecked(true);
              return button;
          }}},
        {u"tab_bar"_s, {{420, 30}, [] { return tabBar(true); }}},
        {u"tab_bar_empty"_s, {{420, 30}, [] { return tabBar(false); }}},
        {u"gray_box_large"_s, {{300, 60}, [] { return strip<ZYRGrayBackgroundBox>(60); }}},
        {u"gray_box_small"_s, {{300, 44}, [] { return strip<ZYRGrayBackgroundBox>(60, [](auto *box) { box->showSmallSize(); }); }}},
        {u"blue_box"_s, {{300, 30}, [] { return strip<ZYRBlueBackgroundBox>(30); }}},
        {u"blue_box_gray"_s, {{300, 30}, [] { return strip<ZYRBlueBackgroundBox>(30, [](auto *box) { box->turnToGrayBackground(); }); }}},
        {u"blue_box_orange"_s, {{300, 30}, [] { return strip<ZYRBlueBackgroundBox>(30, [](auto *box) { box->turnToOrangeBackground(); }); }}},
        {u"white_box"_s, {{300, 30}, [] { return strip<ZYRWhiteBackgroundBox>(30, [](auto *box) { box->awakeFromInterface(); }); }}},
        {u"project_header_box"_s, {{300, 30}, [] { return strip<ProjectHeaderBox>(30); }}},
        {u"digital_box"_s,
         {{220, 70},
          [] {
              auto *box = new ZYRDigitalBox;
              box->setTitle(u"12:45:07"_s);
              return box;
          }}},
        {u"digital_box_selected"_s,
         {{220, 70},
          [] {
              auto *box = new ZYRDigitalBox;
              box->setTitle(u"0:15"_s);
              box->setSelected(true);
              return box;
          }}},
        {u"digital_box_no_selection"_s,
         {{220, 70},
          [] {
              auto *box = new ZYRDigitalBox;
              box->setTitle(u"nil"_s);
              box->setDrawsGradientBackground(false);
              return box;
          }}},
        {u"digital_box_empty"_s, {{220, 70}, [] { return new ZYRDigitalBox; }}},
        {u"metal_box"_s, {{200, 80}, [] { return new ZYRMetalBox; }}},
        {u"metal_border_view"_s, {{200, 80}, [] { return new MetalBorderView; }}},
        {u"white_background_view"_s, {{120, 60}, [] { return new WhiteBackgroundView; }}},
        {u"gray_gradient_view"_s, {{120, 60}, [] { return new GrayGradientBackgroundView; }}},
        {u"gray_gradient_reversed_view"_s, {{120, 60}, [] { return new GrayGradientReversedBackgroundView; }}},
        {u"rounded_rect_fill_box"_s, {{200, 100}, [] { return new RoundedRectFillBox; }}},
        {u"drop_shadow_view"_s, {{160, 100}, [] { return new DropShadowView; }}},
        {u"embedded_edge_scroll_view"_s,
         {{200, 120},
          [] {
              auto *view = new EmbeddedEdgeScrollView;
              view->setWidget(new QLabel(u"Notes"_s));
              return view;
          }}},
        {u"white_background_tab_view"_s,
         {{260, 160},
          [] {
              auto *view = new WhiteBackgroundTabView;
              view->addTab(new QWidget, u"General"_s);
              view->addTab(new QWidget, u"Rates"_s);
              return view;
          }}},
        {u"graphite_corner_view"_s, {{16, 17}, [] { return new GraphiteCornerView; }}},
        {u"arrow_popup_below"_s, {{204, 120}, [] { return arrowPopup(ArrowPopupGeometry::BelowPoint); }}},
        {u"arrow_popup_left_extending_up"_s, {{220, 104}, [] { return arrowPopup(ArrowPopupGeometry::LeftExtendingUp); }}},
        {u"arrow_popup_square_corner"_s,
         {{220, 104}, [] { return arrowPopup(ArrowPopupGeometry::RightExtendingDown, [](auto *popup) { popup->setDrawsRoundCornerBesideArrow(false); }); }}},
        {u"arrow_popup_no_arrow"_s, {{204, 120}, [] { return arrowPopup(ArrowPopupGeometry::AbovePoint, [](auto *popup) { popup->setHasArrow(false); }); }}},
        {u"calendar"_s,
         {{200, 150},
          [] {
              auto *calendar = new ZYRCalendar;
              // Day and month are relied on by textArea(), which measures the 20th of the same
              // month as an ordinary day.
              calendar->setSelectedDay(QDateTime(QDate(2024, 5, 15), QTime(9, 30)));
              return calendar;
          }}},
        {u"combo_box"_s,
         {{160, 26},
          [] {
              auto *box = new ZYRMComboBox;
              box->addItems({u"Consulting"_s, u"Design"_s, u"Meeting"_s});
              box->setCurrentIndex(2);
              return box;
          }}},
        {u"search_field_scope"_s, {{200, 22}, [] { return searchField(); }}},
        {u"search_field_cancel"_s,
         {{200, 22},
          [] {
              return searchField([](auto *field) {
                  field->setText(u"acme"_s);
                  field->showCancelButton(true);
              });
          }}},
        {u"popup_list"_s,
         {{160, 100},
          [] {
              auto *table = new PopUpListTableView;
              // The table does not own its model, so the model is made its child. It has to be set
              // before selectRow(), which needs the row to exist; row 1 is "Meeting".
              table->setModel(new QStringListModel({u"Design"_s, u"Meeting"_s, u"Travel"_s}, table));
              table->selectRow(1);
              return table;
          }}},
    };
    return table;
}

} // namespace

// Qt Test feeds each test function from the function of the same name ending in _data. A new entry
// in entries() is thus rendered on both palettes without further code, while its legibility is
// tested only once its name is in textEntries().
class TestGallery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every entry under a light and a dark desktop palette, "<name>-light.png" and
    // "<name>-dark.png".
    void render_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        for (const auto &[name, entry] : entries()) {
            QTest::addRow("%s, light", qPrintable(name)) << name << false;
            QTest::addRow("%s, dark", qPrintable(name)) << name << true;
        }
    }
    void render()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        const Entry &entry = entries().at(name);
        QStringList faults;
        // The callback fills faults while the widget is still alive and visible. It only collects,
        // so that one failure message can name everything found.
        const QImage image = grabEntry(name, dark, [&faults](QWidget *widget) {
            // Nothing a user would take for a fault of the control itself: a button cut
            // by the edge, a scroll bar beside content that fits, a tab bar's arrows.
            for (const QAbstractButton *button : widget->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)) {
                // A child's geometry() is in its parent's coordinates and can be compared with the
                // widget's own rect() only for direct children, hence the restricted search.
                // Hidden buttons are skipped.
                if (button->isVisible() && !widget->rect().contains(button->geometry()))
                    faults << u"a button cut by the edge"_s;
            }
            for (const QScrollBar *bar : widget->findChildren<QScrollBar *>()) {
                if (bar->isVisible())
                    faults << u"a scroll bar"_s;
            }
            for (const QTabBar *tabs : widget->findChildren<QTabBar *>()) {
                for (const QToolButton *arrow : tabs->findChildren<QToolButton *>()) {
                    if (arrow->isVisible())
                        faults << u"the tab bar's scroll arrows"_s;
                }
            }
        });
        // A null image means the window was not exposed in time. The callback has then not run and
        // faults is empty for lack of a look, so this check has to come first.
        QVERIFY(!image.isNull());
        // On a display with a device pixel ratio of 2, an entry of 300 by 30 must give an image of
        // 600 by 60.
        QCOMPARE(image.size(), entry.size * image.devicePixelRatio());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u", "_s)));
    }

    // Text keeps a contrast of at least 4.5:1 with its ground on both palettes.
    void textIsLegible_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dark");
        for (const QString &name : textEntries()) {
            QTest::addRow("%s, light", qPrintable(name)) << name << false;
            QTest::addRow("%s, dark", qPrintable(name)) << name << true;
        }
    }
    void textIsLegible()
    {
        QFETCH(QString, name);
        QFETCH(bool, dark);
        QRect area;
        // The rectangle is taken inside the callback because the widget is gone once grabEntry()
        // returns; only the image and the copied rectangle remain.
        const QImage image = grabEntry(name, dark, [&](QWidget *widget) { area = textArea(name, widget); });
        const double ratio = Gallery::textContrast(image, area);
        // The message rounds to two decimals but the comparison does not: a ratio of 4.497 is
        // reported as 4.50 and still fails.
        QVERIFY2(ratio >= 4.5, qPrintable(u"contrast %1:1"_s.arg(ratio, 0, 'f', 2)));
    }

private:
    // Grabs the entry shown under the palette; `inspect` looks at it as it was grabbed.
    static QImage grabEntry(const QString &name, bool dark, const std::function<void(QWidget *)> &inspect)
    {
        const Entry &entry = entries().at(name);
        // The desktop's theme is the application's palette; what a control sets of its
        // own palette stays.
        const QPalette before = QApplication::palette();
        // Set before the widget is built, so that a constructor reading the application's palette
        // already sees the right one.
        QApplication::setPalette(dark ? Gallery::darkPalette() : Gallery::lightPalette());
        // Restores the palette on every way out, including the early return, so one row's theme
        // does not leak into the next. The widget is declared later and hence destroyed first,
        // before the palette changes back.
        const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });
        std::unique_ptr<QWidget> widget(entry.make());
        // Factories may leave the size to this step. ImageResizeButton is left out because its
        // size results from its scaling; resizing it here would hide a wrong result from the size
        // check in render().
        if (widget->size() != entry.size && !qobject_cast<ImageResizeButton *>(widget.get()))
            widget->resize(entry.size);
        // Shown as a user meets it: laid out, the tab view's tabs measured.
        widget->show();
        // Showing a window is asynchronous, so the grab waits until it is on screen. On a timeout
        // the result is a null image and inspect is not called.
        if (!QTest::qWaitForWindowExposed(widget.get()))
            return {};
        const QImage image = Gallery::grab(*widget, name + (dark ? u"-dark"_s : u"-light"_s));
        // Called after the grab, so nothing it does can alter the picture, and before the return,
        // while the widget still has the layout that was grabbed.
        inspect(widget.get());
        return image;
    }
};

// Supplies main() with a QApplication, which must exist before the factories create widgets or
// pixmaps.
QTEST_MAIN(TestGallery)
#include "tst_gallery.moc"
