// Modal loops for windows, alerts and the alert beep.
#include "platform/toolkit/Toolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <cstdlib>
#include <cstring>

#include "platform/toolkit/ToolkitPrivate.h"

namespace norvi::toolkit
{

using namespace detail;

// --- Modal loops and alerts -----------------------------------------------------------------

namespace
{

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
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    loop.exec();
    w->removeEventFilter(&closeBox);
    w->setProperty(kModalLoopProperty, QVariant());
    w->hide();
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
    QMessageBox box;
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
