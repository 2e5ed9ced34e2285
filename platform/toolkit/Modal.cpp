// Modal loops for windows, alerts and the alert beep.
#include "platform/toolkit/Toolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/toolkit/ToolkitPrivate.h"

namespace norvi::toolkit
{

using namespace detail;

// --- Modal loops and alerts -----------------------------------------------------------------

namespace
{

//
// 'openerOf()' - The window a modal window or alert is opened from: the
// modal window on top, else the active window, else the window holding the
// keyboard focus, else the last shown top-level window; null when none is
// on screen.
//
QWidget*
openerOf(const QWidget* w)
{
    auto usable = [w](QWidget* c) {
        return c && c->window() != w && c->window()->isVisible() &&
               !c->window()->testAttribute(Qt::WA_DontShowOnScreen);
    };
    for (QWidget* c : {QApplication::activeModalWidget(), QApplication::activeWindow(),
                       QApplication::focusWidget()})
        if (usable(c))
            return c->window();
    QWidget* last = nullptr;
    for (QWidget* c : QApplication::topLevelWidgets())
        if (usable(c) && (c->windowType() == Qt::Window || c->windowType() == Qt::Dialog))
            last = c;
    return last;
}

//
// 'placeOver()' - Make w a dialog window that belongs to opener (the window
// manager keeps it above the opener and places it with it) and centre it on
// the opener, inside the opener's screen.
//
void
placeOver(QWidget* w, QWidget* opener)
{
    w->setWindowFlags((w->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
    if (!opener)
        return;
    (void)w->winId(); // the native window, to hang on the opener
    if (QWindow* own = w->windowHandle())
        own->setTransientParent(opener->windowHandle());
    QRect over = opener->frameGeometry();
    QPoint topLeft = over.center() - QPoint(w->width() / 2, w->height() / 2);
    if (QScreen* screen = opener->screen())
    {
        QRect room = screen->availableGeometry();
        topLeft.setX(std::clamp(topLeft.x(), room.left(),
                                std::max(room.left(), room.right() + 1 - w->width())));
        topLeft.setY(std::clamp(topLeft.y(), room.top(),
                                std::max(room.top(), room.bottom() + 1 - w->height())));
    }
    w->move(topLeft);
}

//
// 'ModalKeys' - The keys of a modal window, as in the print dialog: Return
// and Enter press the default button (whichever button was clicked last),
// Escape presses the Cancel button (the default button of a window without
// one); Space presses the focused button.  It
// sees only keys that no control inside took (a multi-line text view keeps
// its Return).
//
class ModalKeys : public QObject
{
  public:
    explicit ModalKeys(QWidget* window) : window_(window) { window_->installEventFilter(this); }
    ~ModalKeys() override
    {
        if (window_)
            window_->removeEventFilter(this);
    }
    ModalKeys(const ModalKeys&) = delete;
    ModalKeys& operator=(const ModalKeys&) = delete;

    bool
    eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_ || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        QAbstractButton* button = nullptr;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            button =
                qobject_cast<QPushButton*>(toWidget(windowDefaultButton(toWindow(window_.data()))));
        else if (key->key() == Qt::Key_Escape)
        {
            // A notice without Cancel is closed by its only way out, as a message box is.
            button = qobject_cast<QAbstractButton*>(
                toWidget(windowCancelButton(toWindow(window_.data()))));
            if (!button)
                button = qobject_cast<QPushButton*>(
                    toWidget(windowDefaultButton(toWindow(window_.data()))));
        }
        if (!button || !button->isEnabled() || !button->isVisibleTo(window_))
            return false;
        button->click();
        return true;
    }

  private:
    QPointer<QWidget> window_;
};

// The window's close box while its modal loop runs: as its Cancel button (so
// the window's own Cancel handling restores what it edited); a window without
// one, or that stays open all the same, just ends its loop.
class CloseBoxCancels final : public QObject
{
  public:
    using QObject::QObject;

    bool
    eventFilter(QObject* watched, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || event->type() != QEvent::Close || !isModalLoopRunning(toWindow(w)))
            return false;
        if (auto* cancel =
                qobject_cast<QAbstractButton*>(toWidget(windowCancelButton(toWindow(w)))))
            if (cancel->isEnabled())
                cancel->click();
        if (isModalLoopRunning(toWindow(w)))
            (void)quitModalLoopForWindow(toWindow(w));
        return false;
    }
};

} // namespace

Status
runModalLoopForWindow(WindowRef window)
{
    QWidget* w = toWidget(window);
    if (!w)
        return kStatusBadInput;
    QEventLoop loop;
    CloseBoxCancels closeBox;
    w->installEventFilter(&closeBox);
    w->setProperty(kModalLoopProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&loop)));
    placeOver(w, openerOf(w));
    w->setWindowModality(Qt::ApplicationModal);
    ModalKeys keys(w);
    w->show();
    loop.exec();
    w->removeEventFilter(&closeBox);
    w->setProperty(kModalLoopProperty, QVariant());
    w->hide();
    if (QWindow* own = w->windowHandle())
        own->setTransientParent(nullptr);
    return kStatusOk;
}

Status
quitModalLoopForWindow(WindowRef window)
{
    QWidget* w = toWidget(window);
    auto* loop =
        w ? reinterpret_cast<QEventLoop*>(w->property(kModalLoopProperty).value<quintptr>())
          : nullptr;
    if (!loop)
        return kStatusNotFound;
    loop->quit();
    w->setProperty(kModalLoopProperty, QVariant()); // quitting once is enough
    return kStatusOk;
}

bool
isModalLoopRunning(WindowRef window)
{
    QWidget* w = toWidget(window);
    return w && w->property(kModalLoopProperty).isValid();
}

int
runAlert(const AlertSpec& alert)
{
    if (const char* answer = std::getenv("NORVI_ALERT_ANSWER"))
    {
        if (std::strcmp(answer, "1") == 0)
            return 1;
        if (std::strcmp(answer, "2") == 0)
            return 2;
    }
    // A message box with a parent belongs to it and opens centred on it.
    QMessageBox box(openerOf(nullptr));
    box.setIcon(alert.type == AlertType::Stop      ? QMessageBox::Critical
                : alert.type == AlertType::Caution ? QMessageBox::Warning
                                                   : QMessageBox::Information);
    box.setWindowTitle(toQString(alert.title));
    box.setText(toQString(alert.message));
    QPushButton* ok =
        box.addButton(toQString(alert.defaultButton.empty() ? "OK" : alert.defaultButton),
                      QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (!alert.cancelButton.empty())
        cancel = box.addButton(toQString(alert.cancelButton), QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    return cancel && box.clickedButton() == cancel ? 2 : 1;
}

std::string
runChooseFile(const std::string& title, const std::string& filter)
{
    if (const char* answer = std::getenv("NORVI_FILE_CHOICE"))
        return answer;
    QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), toQString(title),
                                                QString(), toQString(filter));
    return path.toStdString();
}

void
alertBeep()
{
    // The count lives on the application object, which every plug-in shares.
    if (qApp)
    {
        qApp->setProperty(kBeepCountProperty, qApp->property(kBeepCountProperty).toInt() + 1);
        QApplication::beep();
    }
}

int
alertBeepCount()
{
    return qApp ? qApp->property(kBeepCountProperty).toInt() : 0;
}

} // namespace norvi::toolkit
