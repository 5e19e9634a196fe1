#include "ViewsAndControls/Sheets/AlertPresenter.h"

#include "Platform/Foundation/StringTables.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

Alert Alert::fromError(const Error &error)
{
    Alert alert;
    alert.messageText = error.localizedDescription();
    alert.informativeText = error.userInfo().value(QStringLiteral("NSLocalizedRecoverySuggestion")).toString();
    return alert;
}

void MessageBoxAlertPresenter::present(const Alert &alert, QWidget *window, std::function<void(int)> didEnd)
{
    auto *box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setIcon(alert.style == Alert::Style::Critical        ? QMessageBox::Critical
                 : alert.style == Alert::Style::Informational ? QMessageBox::Information
                                                              : QMessageBox::Warning);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{localizedAppString(QStringLiteral("OK"))} : alert.buttons;
    QList<QAbstractButton *> buttons;
    for (const QString &title : titles)
        buttons.append(box->addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
    box->setDefaultButton(qobject_cast<QPushButton *>(buttons.first()));
    // The answer is told at the next turn of the event loop: the box finishes inside its own click or key
    // handling, and work that closes the window or runs event loops of its own there would delete the box
    // under that handler.
    QObject::connect(box, &QMessageBox::finished, box, [box, buttons, didEnd = std::move(didEnd)] {
        if (!didEnd)
            return;
        const int button = std::max<int>(0, int(buttons.indexOf(box->clickedButton())));
        QTimer::singleShot(0, QCoreApplication::instance(), [didEnd, button] { didEnd(button); });
    });
    box->open();
}
