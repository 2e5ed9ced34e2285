// Pop-up menus, list views and date-and-time controls.
#include "platform/toolkit/Toolkit.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>

#include "platform/toolkit/ToolkitPrivate.h"

namespace norvi::toolkit
{

using namespace detail;

namespace
{

// The callbacks live as the raw bytes of the struct in a widget property; when the byte count
// differs from the struct's size, as before setListCallbacks, a default ListCallbacks is returned.
ListCallbacks
listCallbacks(QTreeWidget* t)
{
    ListCallbacks cb;
    QByteArray bytes = t->property(kListCallbacksProperty).toByteArray();
    if (bytes.size() == static_cast<qsizetype>(sizeof cb))
        std::memcpy(&cb, bytes.constData(), sizeof cb);
    return cb;
}

// Column i of the row shows the itemData text for cols[i]; the row's ListItemID is read from
// column 0 under kListItemRole.
void
fillListItem(QTreeWidget* t, QTreeWidgetItem* item, const ListCallbacks& cb,
             const std::vector<ListPropertyID>& cols)
{
    auto id = static_cast<ListItemID>(item->data(0, kListItemRole).toUInt());
    for (std::size_t i = 0; i < cols.size(); i++)
    {
        std::string text;
        // A missing itemData callback or any status other than OK leaves the cell empty instead of
        // keeping partial text.
        if (!cb.itemData || cb.itemData(toControl(t), id, cols[i], &text, cb.userData) != kStatusOk)
            text.clear();
        item->setText(static_cast<int>(i), toQString(text));
    }
}

void
fillListItem(QTreeWidget* t, QTreeWidgetItem* item)
{
    fillListItem(t, item, listCallbacks(t), allColumns(t));
}

// Linear search over the top-level rows; the first row with the id wins, and null means the id is
// not in the list.
QTreeWidgetItem*
findListItem(QTreeWidget* t, ListItemID id)
{
    for (int i = 0; i < t->topLevelItemCount(); i++)
        if (t->topLevelItem(i)->data(0, kListItemRole).toUInt() == id)
            return t->topLevelItem(i);
    return nullptr;
}

std::vector<ListItemID>
selectionOf(QTreeWidget* t)
{
    std::vector<ListItemID> out;
    for (int i = 0; i < t->topLevelItemCount(); i++)
        if (t->topLevelItem(i)->isSelected())
            out.push_back(t->topLevelItem(i)->data(0, kListItemRole).toUInt());
    return out;
}

QComboBox*
asPopUp(ControlRef c)
{
    return qobject_cast<QComboBox*>(toWidget(c));
}

// Pop-up item numbers start at 1, so item 1 is model row 0. Null comes back when the widget is not
// a combo box, its model is not a QStandardItemModel, or the number is out of range; the setters
// then do nothing and the getters return empty or zero.
QStandardItem*
popUpItem(ControlRef c, int item)
{
    QComboBox* p = asPopUp(c);
    auto* model = p ? qobject_cast<QStandardItemModel*>(p->model()) : nullptr;
    return model && item >= 1 && item <= p->count() ? model->item(item - 1) : nullptr;
}

} // namespace

namespace detail
{

QTreeWidget*
asList(ControlRef c)
{
    return qobject_cast<QTreeWidget*>(toWidget(c));
}

// The columns are kept as a comma-separated string of four-character codes in a property; empty
// parts and parts fourCCFromString rejects are skipped, and callers treat the position in the
// result as the widget's column index.
std::vector<ListPropertyID>
allColumns(QTreeWidget* t)
{
    std::vector<ListPropertyID> out;
    for (const QString& part :
         t->property(kColumnsProperty).toString().split(',', Qt::SkipEmptyParts))
        if (auto code = fourCCFromString(toUtf8(part)))
            out.push_back(*code);
    return out;
}

void
notifyList(QTreeWidget* t, ListItemID id, ListNotification message)
{
    ListCallbacks cb = listCallbacks(t);
    if (cb.notification)
        cb.notification(toControl(t), id, message, cb.userData);
}

// Compares the selection remembered from the last call with the current one. With {1,2} before and
// {2,3} now, it sends ItemDeselected for 1, then ItemSelected for 3, then one SelectionChanged
// with id 0.
void
listSelectionChanged(QTreeWidget* t)
{
    QVariantList before = t->property(kListSelectionProperty).toList();
    std::vector<ListItemID> now = selectionOf(t);
    QVariantList after;
    for (ListItemID id : now)
        after.push_back(QVariant::fromValue(id));
    // Stored before any notification, so the next call compares against this selection.
    t->setProperty(kListSelectionProperty, after);
    for (const QVariant& v : before)
        if (!after.contains(v))
            notifyList(t, v.toUInt(), ListNotification::ItemDeselected);
    for (const QVariant& v : after)
        if (!before.contains(v))
            notifyList(t, v.toUInt(), ListNotification::ItemSelected);
    notifyList(t, 0, ListNotification::SelectionChanged);
}

} // namespace detail

// --- Pop-up menus -------------------------------------------------------------------------

int
popUpItemCount(ControlRef popUp)
{
    QComboBox* p = asPopUp(popUp);
    return p ? p->count() : 0;
}

void
deleteAllPopUpItems(ControlRef popUp)
{
    if (QComboBox* p = asPopUp(popUp))
        p->clear();
}

void
appendPopUpItem(ControlRef popUp, std::string_view text)
{
    if (QComboBox* p = asPopUp(popUp))
    {
        QSignalBlocker block(p); // building a menu is not a user's choice
        p->addItem(toQString(text));
    }
}

std::string
popUpItemText(ControlRef popUp, int item)
{
    QComboBox* p = asPopUp(popUp);
    // Out-of-range numbers, including 0, give an empty string.
    return p && item >= 1 && item <= p->count() ? toUtf8(p->itemText(item - 1)) : std::string();
}

void
setPopUpItemEnabled(ControlRef popUp, int item, bool enabled)
{
    if (QStandardItem* i = popUpItem(popUp, item))
        i->setEnabled(enabled);
}

bool
isPopUpItemEnabled(ControlRef popUp, int item)
{
    QStandardItem* i = popUpItem(popUp, item);
    return i && i->isEnabled();
}

void
setPopUpItemHelpTag(ControlRef popUp, int item, std::string_view text)
{
    if (QStandardItem* i = popUpItem(popUp, item))
        i->setToolTip(toQString(text));
}

std::string
popUpItemHelpTag(ControlRef popUp, int item)
{
    QStandardItem* i = popUpItem(popUp, item);
    return i ? toUtf8(i->toolTip()) : std::string();
}

void
setPopUpItemCommand(ControlRef popUp, int item, FourCharCode command)
{
    if (QStandardItem* i = popUpItem(popUp, item))
        i->setData(QVariant::fromValue(command), kItemCommandRole);
}

FourCharCode
popUpItemCommand(ControlRef popUp, int item)
{
    QStandardItem* i = popUpItem(popUp, item);
    // A missing item and an item without a command both give 0.
    return i ? i->data(kItemCommandRole).toUInt() : 0;
}

void
setPopUpItemReference(ControlRef popUp, int item, std::int64_t reference)
{
    if (QStandardItem* i = popUpItem(popUp, item))
        i->setData(QVariant::fromValue(static_cast<qlonglong>(reference)), kItemReferenceRole);
}

std::int64_t
popUpItemReference(ControlRef popUp, int item)
{
    QStandardItem* i = popUpItem(popUp, item);
    return i ? i->data(kItemReferenceRole).toLongLong() : 0;
}

// --- List views ---------------------------------------------------------------------------

void
setListCallbacks(ControlRef list, const ListCallbacks& callbacks)
{
    if (QTreeWidget* t = asList(list))
    {
        // Arming happens once per widget; later calls return early on the armed property.
        armOne(t);
        // The struct is copied byte for byte, which works only while it holds plain values such as
        // function pointers and the userData pointer; listCallbacks reads it back with memcpy.
        t->setProperty(kListCallbacksProperty,
                       QByteArray(reinterpret_cast<const char*>(&callbacks), sizeof callbacks));
    }
}

std::vector<ListPropertyID>
listColumns(ControlRef list)
{
    std::vector<ListPropertyID> out;
    if (QTreeWidget* t = asList(list))
    {
        // Hidden columns are left out, and the order is that of the columns property, not the
        // header's visual order.
        std::vector<ListPropertyID> all = allColumns(t);
        for (std::size_t i = 0; i < all.size(); i++)
            if (!t->isColumnHidden(static_cast<int>(i)))
                out.push_back(all[i]);
    }
    return out;
}

void
removeListColumn(ControlRef list, ListPropertyID column)
{
    if (QTreeWidget* t = asList(list))
    {
        // Hiding instead of removing keeps every column index stable, so positions from allColumns
        // still match the widget's columns.
        std::vector<ListPropertyID> all = allColumns(t);
        for (std::size_t i = 0; i < all.size(); i++)
            if (all[i] == column)
                t->hideColumn(static_cast<int>(i));
    }
}

void
addListItems(ControlRef list, std::span<const ListItemID> items)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return;
    // The rows are made apart and added at once: a list of thousands is filled in one go.
    ListCallbacks cb = listCallbacks(t);
    // The callbacks and columns are read once for the whole batch, not once per row.
    std::vector<ListPropertyID> cols = allColumns(t);
    QList<QTreeWidgetItem*> made;
    made.reserve(static_cast<qsizetype>(items.size()));
    for (ListItemID id : items)
    {
        auto* item = new QTreeWidgetItem();
        item->setData(0, kListItemRole, QVariant::fromValue(id));
        fillListItem(t, item, cb, cols);
        made.push_back(item);
    }
    t->addTopLevelItems(made);
}

void
removeListItems(ControlRef list, std::span<const ListItemID> items)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return;
    // An empty span clears every row. Otherwise each found row is deleted, which takes it out of
    // the tree; an id that is absent gives null, and deleting null does nothing.
    if (items.empty())
        t->clear();
    for (ListItemID id : items)
        delete findListItem(t, id);
}

std::vector<ListItemID>
listItems(ControlRef list)
{
    std::vector<ListItemID> out;
    if (QTreeWidget* t = asList(list))
        for (int i = 0; i < t->topLevelItemCount(); i++)
            out.push_back(t->topLevelItem(i)->data(0, kListItemRole).toUInt());
    return out;
}

std::vector<ListItemID>
selectedListItems(ControlRef list)
{
    QTreeWidget* t = asList(list);
    return t ? selectionOf(t) : std::vector<ListItemID>{};
}

void
setSelectedListItems(ControlRef list, std::span<const ListItemID> items)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return;
    {
        // Signals stay blocked while rows change, so one listSelectionChanged call below reports
        // the whole difference. Ids not in the list are ignored.
        QSignalBlocker block(t);
        for (int i = 0; i < t->topLevelItemCount(); i++)
        {
            QTreeWidgetItem* item = t->topLevelItem(i);
            ListItemID id = item->data(0, kListItemRole).toUInt();
            item->setSelected(std::find(items.begin(), items.end(), id) != items.end());
        }
    }
    listSelectionChanged(t);
}

void
revealListItem(ControlRef list, ListItemID item)
{
    if (QTreeWidget* t = asList(list))
        if (QTreeWidgetItem* i = findListItem(t, item))
            t->scrollToItem(i);
}

void
updateListItems(ControlRef list)
{
    if (QTreeWidget* t = asList(list))
        for (int i = 0; i < t->topLevelItemCount(); i++)
            fillListItem(t, t->topLevelItem(i));
}

void
sortList(ControlRef list, ListPropertyID column)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return;
    ListCallbacks cb = listCallbacks(t);
    // Without a compare callback the rows keep their order.
    if (!cb.compare)
        return;
    QList<QTreeWidgetItem*> items;
    // Every row is taken out, sorted and put back. The compare result is used as "a comes before
    // b", and stable_sort keeps rows it calls equal in their old order.
    while (t->topLevelItemCount() > 0)
        items.push_back(t->takeTopLevelItem(0));
    std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return cb.compare(list, a->data(0, kListItemRole).toUInt(),
                          b->data(0, kListItemRole).toUInt(), column, cb.userData);
    });
    t->addTopLevelItems(items);
}

// --- Date and time -------------------------------------------------------------------------

DateTime
dateTimeValue(ControlRef control)
{
    auto* e = qobject_cast<QDateTimeEdit*>(toWidget(control));
    // A control that is not a date-and-time edit gives a default DateTime.
    if (!e)
        return {};
    QDateTime d = e->dateTime();
    return DateTime{d.date().year(), d.date().month(),  d.date().day(),
                    d.time().hour(), d.time().minute(), d.time().second()};
}

void
setDateTimeValue(ControlRef control, const DateTime& v)
{
    if (auto* e = qobject_cast<QDateTimeEdit*>(toWidget(control)))
        e->setDateTime(QDateTime(QDate(v.year, v.month, v.day), QTime(v.hour, v.minute, v.second)));
}

// --- Scripted use ----------------------------------------------------------------------------

Status
simulateUserSelectRow(ControlRef list, int row)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return kStatusBadInput;
    // Rows count from 0 here, unlike pop-up items, which count from 1.
    if (row < 0 || row >= t->topLevelItemCount())
        return kStatusNotFound;
    armOne(t);
    // Made current without a keyboard modifier, the row is selected as by a plain click.
    t->setCurrentItem(t->topLevelItem(row));
    return kStatusOk;
}

Status
simulateUserSelectText(ControlRef list, std::string_view text)
{
    QTreeWidget* t = asList(list);
    if (!t)
        return kStatusBadInput;
    // The first visible column in the order the header shows them.
    int column = -1;
    for (int visual = 0; visual < t->columnCount() && column < 0; visual++)
    {
        // logicalIndex maps a header position to a model column: if column 2 was dragged to the
        // front, visual 0 gives logical 2.
        int logical = t->header()->logicalIndex(visual);
        if (logical >= 0 && !t->isColumnHidden(logical))
            column = logical;
    }
    if (column < 0)
        return kStatusNotFound;
    QString wanted = toQString(text);
    // The first row whose text in that column matches exactly is selected, through the same path
    // as selecting a row by number.
    for (int row = 0; row < t->topLevelItemCount(); row++)
        if (t->topLevelItem(row)->text(column) == wanted)
            return simulateUserSelectRow(list, row);
    return kStatusNotFound;
}

} // namespace norvi::toolkit
