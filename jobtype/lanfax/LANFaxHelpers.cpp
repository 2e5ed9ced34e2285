// What the LAN fax dialogs share: windows, texts, alerts, input limits, pictures, help, lists.
#include "jobtype/lanfax/LANFaxHelpers.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>

#include <filesystem>
#include <system_error>

#include "platform/SystemServices.h"
#include "platform/toolkit/QtBridge.h"

namespace norvi::lanfax
{

using namespace norvi::toolkit;

// --- Texts ------------------------------------------------------------------------------------

std::string
lanfaxString(const Bundle* bundle, std::string_view key)
{
    // Without a bundle, the key itself is the text.
    return bundle ? bundle->localizedString(key, kLANFaxTable) : std::string(key);
}

std::string
defaultTableString(const Bundle* bundle, std::string_view key)
{
    // Unlike lanfaxString, a key that is not found gives kStringNotFound, so callers can tell it
    // is missing and try another table.
    if (bundle)
        if (auto text = bundle->findLocalizedString(key, kLocalizableTable))
            return *text;
    return std::string(kStringNotFound);
}

// Replaces each "%@" with the next argument and "%%" with "%". For example, "%@: %@" with {"Fax",
// "123"} gives "Fax: 123".
std::string
formatMessage(std::string_view format, std::span<const std::string> arguments)
{
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); i++)
    {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@')
        {
            // A placeholder beyond the arguments gives nothing but still uses up its place; extra
            // arguments are dropped, and a lone "%" is copied.
            if (next < arguments.size())
                out += arguments[next];
            next++;
            i++;
        }
        else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%')
        {
            out += '%';
            i++;
        }
        else
            out += format[i];
    }
    return out;
}

namespace
{

AlertRunner&
alertRunner()
{
    // A function-local static, built on first use. An empty runner means runLANFaxAlert uses
    // runAlert.
    static AlertRunner runner;
    return runner;
}

// Translate a text that is a key of the "LANFax" table; other texts stay.
QString
translated(const Bundle* bundle, const QString& text)
{
    // Only texts that are keys of the LANFax table change; any other text stays as it is.
    if (!bundle || text.isEmpty())
        return text;
    if (auto found = bundle->findLocalizedString(text.toStdString(), kLANFaxTable))
        return QString::fromStdString(*found);
    return text;
}

// Translate every visible text of a window made from an interface file.
void
localizeWindow(const Bundle* bundle, QWidget* root)
{
    // The title is translated first, then each child widget by its first matching kind. Of a line
    // edit, only the placeholder is translated.
    root->setWindowTitle(translated(bundle, root->windowTitle()));
    for (QWidget* w : root->findChildren<QWidget*>())
    {
        if (auto* label = qobject_cast<QLabel*>(w))
            label->setText(translated(bundle, label->text()));
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            button->setText(translated(bundle, button->text()));
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            group->setTitle(translated(bundle, group->title()));
        else if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); i++)
                tabs->setTabText(i, translated(bundle, tabs->tabText(i)));
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); i++)
                combo->setItemText(i, translated(bundle, combo->itemText(i)));
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setPlaceholderText(translated(bundle, edit->placeholderText()));
        else if (auto* tree = qobject_cast<QTreeWidget*>(w))
            if (QTreeWidgetItem* header = tree->headerItem())
                for (int i = 0; i < header->columnCount(); i++)
                    header->setText(i, translated(bundle, header->text(i)));
    }
}

std::map<std::string, std::string, std::less<>>&
pictureCache()
{
    // Map from picture names to paths, shared by the ImageImportManager constructor and
    // pathForFilename. std::less<> lets lookups use a string_view.
    static std::map<std::string, std::string, std::less<>> cache;
    return cache;
}

} // namespace

std::size_t
characterCount(std::string_view text)
{
    // Counts UTF-8 characters as every byte that is not a continuation byte (10xxxxxx). For
    // example, "é" (two bytes) counts 1 and "ab" counts 2.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            n++;
    return n;
}

void
setOption(plist::Value& dictionary, std::string_view key, plist::Value value)
{
    // A value that is not a dictionary is left unchanged; an existing key is replaced.
    if (plist::Dictionary* d = dictionary.asDictionary())
        (*d)[std::string(key)] = std::move(value);
}

void
removeOption(plist::Value& dictionary, std::string_view key)
{
    // A missing key is not an error.
    if (plist::Dictionary* d = dictionary.asDictionary())
        if (auto found = d->find(key); found != d->end())
            d->erase(found);
}

void
focusControl(ControlRef control)
{
    if (QWidget* w = toWidget(control))
        w->setFocus();
}

void
setAlertRunner(AlertRunner runner)
{
    alertRunner() = std::move(runner);
}

int
runLANFaxAlert(const AlertSpec& alert)
{
    // A runner that has been set replaces the platform alert.
    if (alertRunner())
        return alertRunner()(alert);
    return runAlert(alert);
}

// --- Windows ----------------------------------------------------------------------------------

LANFaxWindow::LANFaxWindow(const Bundle* bundle, std::string_view name)
{
    // Without a bundle or interface file there is no window; control() and run() both check
    // window_.
    if (!bundle)
        return;
    // Resource path "<kLANFaxInterface>/<name>.ui", for example ".../Cover.ui" for "Cover".
    std::string file = std::string(kLANFaxInterface) + "/" + std::string(name) + ".ui";
    std::optional<std::string> path = bundle->resourcePath(file);
    if (!path || createWindowFromFile(*path, name, &window_) != kStatusOk)
    {
        window_ = nullptr;
        return;
    }
    localizeWindow(bundle, toWidget(window_));
}

LANFaxWindow::~LANFaxWindow()
{
    // Handlers are removed before the window is disposed.
    for (EventHandlerRef handler : handlers_)
        (void)removeEventHandler(handler);
    if (window_)
        disposeWindow(window_);
}

ControlRef
LANFaxWindow::control(std::int32_t id) const
{
    // With no window or no matching control the result is null, and callers must check it.
    ControlRef c = nullptr;
    if (window_ && findControl(window_, ControlID{kLANFaxSignature, id}, &c) != kStatusOk)
        c = nullptr;
    return c;
}

Status
LANFaxWindow::installHandler(EventHandlerProc handler, std::span<const EventTypeSpec> types,
                             void* userData)
{
    EventHandlerRef ref = nullptr;
    // Only handlers installed successfully are recorded for removal in the destructor.
    Status st = installEventHandler(windowEventTarget(window_), handler, types, userData, &ref);
    if (st == kStatusOk)
        handlers_.push_back(ref);
    return st;
}

int
LANFaxWindow::run()
{
    if (!window_)
        return kResultNone;
    // A failed modal loop gives kResultNone; otherwise the result that finish stored.
    if (runModalLoopForWindow(window_) != kStatusOk)
        return kResultNone;
    return result_;
}

void
LANFaxWindow::finish(int result)
{
    // The result is stored before the loop is quit, so run() reads it.
    result_ = result;
    (void)quitModalLoopForWindow(window_);
}

Status
installControlHandler(ControlRef control, EventHandlerProc handler,
                      std::span<const EventTypeSpec> types, void* userData)
{
    QWidget* w = toWidget(control);
    if (!w)
        return kStatusBadInput;
    EventHandlerRef ref = nullptr;
    Status st = installEventHandler(controlEventTarget(control), handler, types, userData, &ref);
    if (st == kStatusOk)
        // The handle is given back with the control (the handler goes with it already).
        QObject::connect(w, &QObject::destroyed, [ref]() { (void)removeEventHandler(ref); });
    return st;
}

FourCharCode
commandOf(EventRef event)
{
    // Events other than command-process events give 0.
    if (eventClass(event) != kEventClassCommand || eventKind(event) != kEventCommandProcess)
        return 0;
    Command command;
    if (eventParameter(event, kEventParamDirectObject, &command) != kStatusOk)
        return 0;
    return command.commandID;
}

ControlRef
directControl(EventRef event)
{
    ControlRef control = nullptr;
    // Command events carry the control inside their Command; other events carry the control itself
    // as the direct object.
    if (eventClass(event) == kEventClassCommand)
    {
        Command command;
        if (eventParameter(event, kEventParamDirectObject, &command) == kStatusOk)
            return command.control;
        return nullptr;
    }
    if (eventParameter(event, kEventParamDirectObject, &control) != kStatusOk)
        return nullptr;
    return control;
}

bool
isControl(ControlRef control, std::int32_t id)
{
    // Both the LANFax signature and the id must match; a null control never does.
    std::optional<ControlID> cid = control ? controlID(control) : std::nullopt;
    return cid && *cid == ControlID{kLANFaxSignature, id};
}

// --- Input limits ------------------------------------------------------------------------------

namespace
{

// The limits LimitInputLengthAndCharacters stored on a field.
struct InputLimits
{
    int maximum = 0;     // most characters; none when <= 0
    std::string allowed; // the characters it takes, UTF-8; any when empty
};

InputLimits
inputLimits(ControlRef field)
{
    InputLimits limits;
    std::vector<std::uint8_t> bytes;
    // The length property is used only when it is exactly four bytes; otherwise there is no
    // maximum.
    if (controlProperty(field, kLANFaxSignature, kInputLengthProperty, &bytes) == kStatusOk &&
        bytes.size() == sizeof(std::int32_t))
    {
        std::int32_t maximum = 0;
        std::memcpy(&maximum, bytes.data(), sizeof maximum);
        limits.maximum = maximum;
    }
    if (controlProperty(field, kLANFaxSignature, kInputCharsProperty, &bytes) == kStatusOk)
        limits.allowed.assign(bytes.begin(), bytes.end());
    return limits;
}

// Code points of a text, so that limits count characters, not UTF-16 units.
std::u32string
codePoints(const QString& text)
{
    // toUcs4 joins surrogate pairs, so each character is one element.
    QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

// The text within the limits: refused characters left out, then cut to the maximum.
QString
limitedText(const QString& text, const InputLimits& limits)
{
    std::u32string allowed = codePoints(QString::fromStdString(limits.allowed));
    std::u32string kept;
    for (char32_t c : codePoints(text))
    {
        // Refused characters are dropped without counting toward the maximum. For example, a
        // maximum of 3 with allowed "0123456789" turns "1a23 4" into "123".
        if (limits.maximum > 0 && kept.size() >= static_cast<std::size_t>(limits.maximum))
            break;
        if (allowed.empty() || allowed.find(c) != std::u32string::npos)
            kept.push_back(c);
    }
    return QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size()));
}

Status
inputLimitHandler(EventHandlerCallRef call, EventRef event, void*)
{
    // Text made only of control characters (below 32) or delete is editing and passes on
    // unchecked.
    ControlRef field = directControl(event);
    std::u16string typed = eventText(event);
    bool editingOnly = true;
    for (char16_t c : typed)
        if (c >= 32 && c != kDeleteChar)
            editingOnly = false;
    if (field && !editingOnly)
    {
        // A key typed over a selection replaces it, so the selection does not count.
        InputLimits limits = inputLimits(field);
        auto* edit = qobject_cast<QLineEdit*>(toWidget(field));
        std::size_t selected = edit ? codePoints(edit->selectedText()).size() : 0;
        // Current characters less the selection plus the typed units must stay within the maximum.
        // A key over the limit beeps and returns OK without calling the next handler, so nothing
        // is inserted.
        if (limits.maximum > 0 && characterCount(controlText(field)) - selected + typed.size() >
                                      static_cast<std::size_t>(limits.maximum))
        {
            alertBeep();
            return kStatusOk;
        }
        if (!limits.allowed.empty())
        {
            // Each typed unit must appear among the allowed characters.
            std::u16string allowed = QString::fromStdString(limits.allowed).toStdU16String();
            for (char16_t c : typed)
                if (allowed.find(c) == std::u16string::npos)
                {
                    alertBeep();
                    return kStatusOk;
                }
        }
    }
    // Accepted keys go on to the next handler.
    return callNextEventHandler(call, event);
}

//
// 'keepWithinLimits()' - Bring the field's text within its limits after a
// change that did not come key by key (set by the program or a script, an
// input method's text).  The caret keeps its place among the characters
// kept.  Setting the cleaned text changes it again, but then nothing is left
// to clean, so this ends.
//
void
keepWithinLimits(QLineEdit* edit)
{
    InputLimits limits = inputLimits(toControl(edit));
    QString text = edit->text();
    QString limited = limitedText(text, limits);
    if (limited == text)
        return;
    // The caret goes after as many characters as survive cleaning from the text before it.
    qsizetype caret = limitedText(text.left(edit->cursorPosition()), limits).size();
    edit->setText(limited);
    edit->setCursorPosition(static_cast<int>(caret));
}

// Widget property marking that the handler is installed, so later calls only update the limits.
constexpr const char* kInputLimitInstalled = "norvi.lanfax.inputLimit";

} // namespace

void
LimitInputLengthAndCharacters(ControlRef field, int maximum, std::string_view allowed)
{
    if (!field)
        return;
    if (maximum > 0)
    {
        // The maximum is stored as four raw bytes, the form inputLimits reads back.
        std::int32_t value = maximum;
        std::uint8_t bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        setControlProperty(field, kLANFaxSignature, kInputLengthProperty, bytes);
    }
    else
        removeControlProperty(field, kLANFaxSignature, kInputLengthProperty);
    if (!allowed.empty())
        setControlProperty(
            field, kLANFaxSignature, kInputCharsProperty,
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(allowed.data()),
                                          allowed.size()));
    else
        removeControlProperty(field, kLANFaxSignature, kInputCharsProperty);

    // The handler and the check after a change read the properties each time, so one
    // installation serves later calls; the text already there is brought within the limits.
    QWidget* w = toWidget(field);
    // A field that is not a line edit gets only the key handler.
    auto* edit = qobject_cast<QLineEdit*>(w);
    if (edit)
        keepWithinLimits(edit);
    if (w->property(kInputLimitInstalled).toBool())
        return;
    static constexpr EventTypeSpec kTypes[] = {
        {kEventClassTextInput, kEventTextInputUnicodeForKeyEvent}};
    // When installation fails the mark is not set, so the next call tries again.
    if (installControlHandler(field, inputLimitHandler, kTypes, nullptr) != kStatusOk)
        return;
    if (edit)
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit]() { keepWithinLimits(edit); });
    w->setProperty(kInputLimitInstalled, true);
}

std::string
limitedControlText(ControlRef field)
{
    // The text is cleaned by the same rules as the field; a null field gives its text unchanged.
    std::string text = controlText(field);
    if (!field)
        return text;
    return limitedText(QString::fromStdString(text), inputLimits(field)).toStdString();
}

// --- Text views, tabs, menus ------------------------------------------------------------------

void
SetupTextViewControl(ControlRef control, double fontSize)
{
    // Controls that are not plain text edits are ignored.
    auto* view = qobject_cast<QPlainTextEdit*>(toWidget(control));
    if (!view)
        return;
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setFocusPolicy(Qt::NoFocus);
    QFont font = view->font();
    font.setPointSizeF(fontSize);
    view->setFont(font);
    view->setReadOnly(true);
    view->setPlainText(QString());
}

Status
UpdateSummaryTextView(ControlRef control, std::string_view text)
{
    if (!control)
        return kStatusBadInput;
    // The view is made writable just long enough to set its text.
    setControlReadOnly(control, false);
    setControlText(control, text);
    setControlReadOnly(control, true);
    return kStatusOk;
}

void
UpdateTabControl(ControlRef tabControl, std::span<const ControlRef> panes)
{
    if (!tabControl)
        return;
    // Pane i is enabled only when the tab value is i+1 (tabs count from 1); null panes are
    // skipped.
    std::int32_t value = controlValue(tabControl);
    for (std::size_t i = 0; i < panes.size(); i++)
        if (panes[i])
            setControlEnabled(panes[i], static_cast<std::int32_t>(i) + 1 == value);
    drawControl(tabControl);
}

int
PopulatePopupButtonFromMap(const Bundle* bundle, ControlRef popUp,
                           std::span<const SettingMapEntry> map, bool jobContext,
                           FourCharCode command)
{
    if (!popUp)
        return 0;
    // The pop-up is rebuilt from scratch, with items numbered from 1. Placeholder entries become
    // "UseJobSetting" or "PrinterDefault" depending on jobContext.
    deleteAllPopUpItems(popUp);
    int count = 0;
    for (const SettingMapEntry& entry : map)
    {
        std::string_view key = entry.key;
        if (entry.ticketValue == kSettingMapPlaceholder)
            key = jobContext ? "UseJobSetting" : "PrinterDefault";
        // Text comes from the default table, falling back to the LANFax table when the key is not
        // found there.
        appendPopUpItem(popUp, defaultTableString(bundle, key) == kStringNotFound
                                   ? lanfaxString(bundle, key)
                                   : defaultTableString(bundle, key));
        count++;
        // A nonzero command overrides the entry's own; each item keeps its ticket value as its
        // reference.
        setPopUpItemCommand(popUp, count, command ? command : entry.command);
        setPopUpItemReference(popUp, count, entry.ticketValue);
    }
    setControlMaximum(popUp, count);
    return count;
}

Status
DisplayHelp(const Bundle* bundle, std::string_view pagePath, std::string_view anchor)
{
    return openHelpPage(bundle, pagePath, anchor);
}

// --- Pictures ------------------------------------------------------------------------------------

ImageImportManager::ImageImportManager(const std::string& folder)
{
    // The shared cache is cleared and refilled, so the static pathForFilename finds only the
    // latest folder's pictures.
    auto& cache = pictureCache();
    cache.clear();
    std::error_code ec;
    namespace fs = std::filesystem;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    // A bounded walk: the resources folder is small, and a loop of links must not hang us.
    for (int visited = 0; !ec && it != fs::recursive_directory_iterator() && visited < 100000;
         it.increment(ec), visited++)
    {
        if (!it->is_regular_file(ec))
            continue;
        std::string file = it->path().filename().string();
        std::string parent = it->path().parent_path().filename().string();
        // Each file is kept under its name and under "parent/name". For example,
        // ".../Icons/fax.png" gives "fax.png" and "Icons/fax.png"; a later file with the same key
        // overwrites an earlier one.
        cache[file] = it->path().string();
        cache[parent + "/" + file] = it->path().string();
    }
}

std::string
ImageImportManager::pathForFilename(std::string_view name)
{
    auto& cache = pictureCache();
    auto found = cache.find(name);
    return found == cache.end() ? std::string() : found->second;
}

void
DrawImage(std::string_view fileName, ControlRef control, bool keepBackground)
{
    // Only label controls can show a picture.
    auto* label = qobject_cast<QLabel*>(toWidget(control));
    if (!label)
        return;
    // Without keepBackground the label is cleared first, so a picture that cannot be found or
    // loaded leaves it empty.
    if (!keepBackground)
        label->clear();
    std::string path = ImageImportManager::pathForFilename(fileName);
    if (path.empty())
        return;
    QPixmap picture(QString::fromStdString(path));
    if (picture.isNull())
        return;
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPixmap(picture);
}

// --- Recipient list views
// ---------------------------------------------------------------------------

std::optional<std::string>
recipientColumnText(const faxdata::FaxRecipient& r, ListPropertyID column)
{
    // Text of one column of a recipient; an unknown column gives nothing.
    switch (column)
    {
    case kColumnName: return faxdata::DisplayNameFromRecipient(r);
    case kColumnFax: return r.faxNumber();
    case kColumnPhone: return r.phoneNumber();
    case kColumnEmail: return r.emailAddress();
    case kColumnOrganization: return r.organization();
    case kColumnMailbox: return r.mailbox();
    default: return std::nullopt;
    }
}

void
RecipientView::attach(ControlRef list, Notify notify)
{
    // Without a list, recipients are still kept in items_.
    list_ = list;
    notify_ = std::move(notify);
    if (!list_)
        return;
    ListCallbacks callbacks;
    callbacks.itemData = &RecipientView::itemData;
    callbacks.compare = &RecipientView::compare;
    callbacks.notification = &RecipientView::notification;
    callbacks.userData = this;
    setListCallbacks(list_, callbacks);
}

ListItemID
RecipientView::add(const faxdata::FaxRecipientRef& recipient)
{
    // Ids come from next_ and are never reused; reload does not reset the counter.
    ListItemID id = next_++;
    items_[id] = recipient;
    if (list_)
    {
        ListItemID ids[] = {id};
        addListItems(list_, ids);
    }
    return id;
}

void
RecipientView::reload(const faxdata::FaxRecipientList& recipients)
{
    if (list_)
        removeListItems(list_, {});
    items_.clear();
    // 0 stands for no item here; the first id added is scrolled into view.
    ListItemID first = 0;
    for (const faxdata::FaxRecipientRef& r : recipients)
    {
        ListItemID id = add(r);
        if (!first)
            first = id;
    }
    if (list_ && first)
        revealListItem(list_, first);
}

void
RecipientView::removeItems(std::span<const ListItemID> ids)
{
    if (ids.empty())
        return;
    if (list_)
        removeListItems(list_, ids);
    for (ListItemID id : ids)
        items_.erase(id);
}

std::vector<faxdata::FaxRecipientRef>
RecipientView::selectedRecipients() const
{
    std::vector<faxdata::FaxRecipientRef> out;
    if (!list_)
        return out;
    // Selected ids that are not in items_ are skipped.
    for (ListItemID id : selectedListItems(list_))
        if (auto found = items_.find(id); found != items_.end())
            out.push_back(found->second);
    return out;
}

faxdata::FaxRecipientRef
RecipientView::recipient(ListItemID id) const
{
    auto found = items_.find(id);
    // An unknown id gives a null reference.
    return found == items_.end() ? faxdata::FaxRecipientRef() : found->second;
}

void
RecipientView::redraw() const
{
    if (list_)
        updateListItems(list_);
}

Status
RecipientView::itemData(ControlRef, ListItemID item, ListPropertyID column, std::string* text,
                        void* userData)
{
    // userData is the view given in attach, which must outlive the list's callbacks.
    auto* self = static_cast<RecipientView*>(userData);
    faxdata::FaxRecipientRef r = self->recipient(item);
    if (!r)
        return kStatusPropertyNotSupported;
    std::optional<std::string> value = recipientColumnText(*r, column);
    if (!value)
        return kStatusPropertyNotSupported;
    *text = *value;
    return kStatusOk;
}

bool
RecipientView::compare(ControlRef, ListItemID a, ListItemID b, ListPropertyID column,
                       void* userData)
{
    auto* self = static_cast<RecipientView*>(userData);
    faxdata::FaxRecipientRef ra = self->recipient(a);
    faxdata::FaxRecipientRef rb = self->recipient(b);
    if (!ra || !rb)
        return false;
    // Every column compares its own value; names and unknown columns compare display names.
    ListPropertyID by = column == kColumnFax || column == kColumnPhone || column == kColumnEmail ||
                                column == kColumnOrganization || column == kColumnMailbox
                            ? column
                            : kColumnName;
    // A missing value compares as empty text.
    return recipientColumnText(*ra, by).value_or("") < recipientColumnText(*rb, by).value_or("");
}

void
RecipientView::notification(ControlRef, ListItemID item, ListNotification message, void* userData)
{
    auto* self = static_cast<RecipientView*>(userData);
    // The notify callback is optional.
    if (self->notify_)
        self->notify_(item, message);
}

} // namespace norvi::lanfax
