/*
 * Builds and drives the payments popover of a document. showPaymentsForEntry creates a popover on
 * the view's window with the controller as its child, and loadView builds the list and embeds the
 * payment form hidden beneath it. adjustContent picks between the two faces: without payments it
 * prepares a new payment and shows the form; otherwise fillList rebuilds one row widget per
 * document and payment, and the view is sized to the list. Saving or cancelling in the form closes
 * the popover. m_listed holds the listed objects and, when their context goes, clears the rows and
 * forgets the document.
 */
#include "Workbench/Documents/INPaymentsPopoverViewController.h"

#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "ViewsAndControls/Popover/VQDateButton.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Documents/INPaymentEditViewController.h"

#include "ui_PaymentsPopoverView.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace {

QString paymentAmountText(const Decimal &amount, const MOCurrency *currency)
{
    // A missing currency formats the amount with an empty currency code.
    return INPriceFormatter({}, currency ? currency->code() : QString()).stringForObjectValue(QVariant::fromValue(amount));
}

QLabel *label(const QString &text, Qt::Alignment alignment, bool secondary = false)
{
    auto *made = new QLabel(text);
    made->setAlignment(alignment | Qt::AlignVCenter);
    // Secondary labels take the palette's placeholder text colour.
    if (secondary)
        made->setForegroundRole(QPalette::PlaceholderText);
    return made;
}

// The first row: the document, its total and what is still open.
QWidget *entryRow(const MOEntry &entry)
{
    auto *row = new QWidget;
    auto *grid = new QGridLayout(row);
    const QString type = entry.entryType() ? entry.entryType()->label() : QString();
    // A document without a number yet is titled with its type label and the localized Draft
    // suffix; otherwise with the label followed by the number.
    QLabel *title = label(entry.nr().isEmpty() ? localizedAppString(QStringLiteral("%1 (Draft)")).arg(type)
                                               : QStringLiteral("%1 %2").arg(type, entry.nr()),
                          Qt::AlignLeft);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    grid->addWidget(title, 0, 0);
    grid->addWidget(label(paymentAmountText(entry.gross(), entry.currency()), Qt::AlignRight), 0, 1);
    grid->addWidget(label(localizedAppString(QStringLiteral("Open")), Qt::AlignLeft, true), 1, 0);
    grid->addWidget(label(paymentAmountText(entry.totalBalance(), entry.currency()), Qt::AlignRight, true), 1, 1);
    grid->setColumnStretch(0, 1);
    // Reserving the third column lines the totals up with the payment amounts, which sit to the
    // left of each row's menu button.
    grid->setColumnMinimumWidth(2, 28); // under the payment rows' menu buttons
    return row;
}

// A payment: its date and type, its reference, its amount (paid out with a minus) and a menu of what can
// be done with it.
QWidget *paymentRow(const MOPayment &payment, QMenu *menu)
{
    auto *row = new QWidget;
    auto *grid = new QGridLayout(row);
    const QString type = payment.paymentType() ? payment.paymentType()->name() : QString();
    grid->addWidget(label(QStringLiteral("%1  %2").arg(VQDateButton::titleForDate(payment.paymentDate()), type),
                          Qt::AlignLeft),
                    0, 0);
    // A payment without an amount is listed as zero.
    const Decimal amount = payment.amount().value_or(Decimal::zero());
    grid->addWidget(
        label(paymentAmountText(payment.isOutgoing() ? -amount : amount, payment.currency()), Qt::AlignRight), 0, 1);
    // The reference spans both text columns of the second line, under the date and the amount.
    grid->addWidget(label(payment.slip(), Qt::AlignLeft, true), 1, 0, 1, 2);
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("popUpButton"));
    button->setIcon(Icons::icon(QStringLiteral("overflow-menu")));
    button->setAutoRaise(true);
    // With InstantPopup, a click opens the menu at once instead of waiting for a press-and-hold.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu);
    button->setToolTip(localizedAppString(QStringLiteral("Edit or remove the payment")));
    // The button spans both lines of the row in the third column.
    grid->addWidget(button, 0, 2, 2, 1);
    grid->setColumnStretch(0, 1);
    return row;
}

} // namespace

INPaymentsPopoverViewController *INPaymentsPopoverViewController::showPaymentsForEntry(MOEntry *entry, QWidget *view,
                                                                                       const QRect &rect)
{
    // Without a document or an anchor view, nothing is opened and null is returned.
    if (!entry || !view)
        return nullptr;
    auto *popover = new VQPopover(view->window());
    popover->setBehavior(VQPopover::Behavior::SemiTransient);
    // The controller is the popover's child, so the deleteLater run on closing removes the
    // controller as well.
    auto *controller = new INPaymentsPopoverViewController(entry, popover);
    controller->setPopover(popover);
    popover->setContentWidget(controller->view());
    // A null rect anchors the popover to the whole view.
    popover->showRelativeToRect(rect.isNull() ? view->rect() : rect, view, VQPopover::Edge::MaxY,
                                [popover] { popover->deleteLater(); });
    return controller;
}

INPaymentsPopoverViewController::INPaymentsPopoverViewController(MOEntry *entry, QObject *parent)
    : INViewController(parent)
    , m_paymentEditViewController(new INPaymentEditViewController(this))
{
    // The document is kept as the represented object, which entry() reads back; once that object
    // is cleared, entry() returns null.
    setRepresentedObject(KeyValue::fromObject(entry));
    // The saved payment itself is not needed here; saving only closes the popover.
    m_paymentEditViewController->didSavePayment = [this](MOPayment *) { paymentWasSaved(); };
    m_paymentEditViewController->didCancel = [this] {
        if (m_popover)
            m_popover->performClose();
    };
    // The rows and their menus name the payments: they go with them.
    m_listed.contextWillGo = [this] {
        if (m_ui)
            m_ui->rowsList->clear();
        // After this, entry() is null and rows() is empty.
        setRepresentedObject({});
    };
}

INPaymentsPopoverViewController::~INPaymentsPopoverViewController() = default;

VQPopover *INPaymentsPopoverViewController::popover() const
{
    return m_popover;
}

void INPaymentsPopoverViewController::setPopover(VQPopover *popover)
{
    m_popover = popover;
}

MOEntry *INPaymentsPopoverViewController::entry() const
{
    return dynamic_cast<MOEntry *>(KeyValue::object(representedObject()));
}

QList<MOPayment *> INPaymentsPopoverViewController::payments() const
{
    MOEntry *shown = entry();
    QList<MOPayment *> payments = shown ? shown->payments() : QList<MOPayment *>();
    // stable_sort keeps payments with equal dates in the order the entry gives them.
    std::stable_sort(payments.begin(), payments.end(),
                     [](const MOPayment *a, const MOPayment *b) { return a->paymentDate() < b->paymentDate(); });
    return payments;
}

QVariantList INPaymentsPopoverViewController::rows() const
{
    const QList<MOPayment *> listed = payments();
    // Without payments there are no rows at all, not even the document; adjustContent takes this
    // as the cue to show the form.
    if (listed.isEmpty())
        return {};
    // The document comes first, so the row count is the number of payments plus one.
    QVariantList rows { representedObject() };
    for (MOPayment *payment : listed)
        rows.append(KeyValue::fromObject(payment));
    return rows;
}

QWidget *INPaymentsPopoverViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::PaymentsPopoverView>();
    m_ui->setupUi(view);
    m_ui->newPaymentButton->setIcon(Icons::icon(QStringLiteral("list-add")));
    connect(m_ui->newPaymentButton, &QPushButton::clicked, this, [this] { showEditContentForNewPayment(); });
    // Activating the document row finds no payment through the cast and does nothing.
    connect(m_ui->rowsList, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (auto *payment = dynamic_cast<MOPayment *>(KeyValue::object(item->data(Qt::UserRole))))
            showEditContentForPayment(payment);
    });
    m_ui->mainLayout->addWidget(m_paymentEditViewController->view());
    m_paymentEditViewController->view()->hide();
    // Only the width set here is kept; adjustContent or showEditView sets the height next.
    view->resize(360, view->height());
    adjustContent();
    return view;
}

void INPaymentsPopoverViewController::adjustContent()
{
    if (!m_ui)
        return;
    const QVariantList listed = rows();
    if (listed.isEmpty()) {
        // A document without payments opens straight on the form, with its open balance proposed.
        m_paymentEditViewController->prepareContentForNewPaymentWithEntry(entry());
        showEditView();
        return;
    }
    fillList();
    QWidget *content = m_ui->rowsList->parentWidget(); // the view, also while it loads
    // Example: two payments make three rows, so the list is 54 + 3 × 62 = 240 high. setFixedSize
    // pins both dimensions, which showEditView lifts again.
    content->setFixedSize(content->width(), listHeight(listed.size()));
    if (m_popover)
        m_popover->setContentWidget(content);
}

void INPaymentsPopoverViewController::fillList()
{
    QListWidget *list = m_ui->rowsList;
    // Clearing drops the previous rows; each payment's menu follows its row out through the
    // destroyed connection below.
    list->clear();
    const QVariantList listed = rows();
    QList<ManagedObject *> objects;
    for (const QVariant &object : listed)
        objects.append(dynamic_cast<ManagedObject *>(KeyValue::object(object)));
    // The objects are held before any row is built, so every object an item or menu points to
    // stays while it is listed.
    m_listed.hold(objects);
    for (const QVariant &object : listed) {
        auto *item = new QListWidgetItem(list);
        item->setData(Qt::UserRole, object);
        item->setSizeHint(QSize(0, kRowHeight));
        if (auto *shown = dynamic_cast<MOEntry *>(KeyValue::object(object))) {
            // The document row is enabled but cannot be selected.
            item->setFlags(Qt::ItemIsEnabled);
            list->setItemWidget(item, entryRow(*shown));
            continue;
        }
        auto *payment = dynamic_cast<MOPayment *>(KeyValue::object(object));
        // The menu has no parent; its actions use this controller as context, so they are
        // disconnected once the controller is gone.
        auto *menu = new QMenu;
        menu->addAction(Icons::icon(QStringLiteral("document-edit")), localizedAppString(QStringLiteral("Edit…")), this,
                        [this, payment] { showEditContentForPayment(payment); });
        menu->addAction(Icons::icon(QStringLiteral("edit-delete")), localizedAppString(QStringLiteral("Remove")), this,
                        [this, payment] { removePayment(payment); });
        QWidget *row = paymentRow(*payment, menu);
        // The menu is no child of its row (a child menu would show inside it), so it goes with it.
        connect(row, &QObject::destroyed, menu, &QObject::deleteLater);
        list->setItemWidget(item, row);
    }
    m_ui->rowsList->show();
    m_ui->newPaymentButton->show();
    // Rebuilding the list always returns to the list face, even when the form was showing.
    m_paymentEditViewController->view()->hide();
    m_showsEditView = false;
}

void INPaymentsPopoverViewController::showEditView()
{
    m_ui->rowsList->hide();
    m_ui->newPaymentButton->hide();
    QWidget *form = m_paymentEditViewController->view();
    form->show();
    QWidget *content = m_ui->rowsList->parentWidget(); // the view, also while it loads
    content->setMinimumSize(0, 0);
    content->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // The width never shrinks below the current one, and the height follows the form plus a
    // 16-point margin; for example, a form hinting 300 × 200 in a 360-wide view gives 360 × 216.
    content->setFixedSize(std::max(content->width(), form->sizeHint().width() + 16), form->sizeHint().height() + 16);
    m_showsEditView = true;
    if (m_popover)
        m_popover->setContentWidget(content);
    form->setFocus();
}

void INPaymentsPopoverViewController::showEditContentForNewPayment()
{
    // Each new payment proposes the document's current open balance again.
    m_paymentEditViewController->prepareContentForNewPaymentWithEntry(entry());
    showEditView();
}

void INPaymentsPopoverViewController::showEditContentForPayment(MOPayment *payment)
{
    if (!payment)
        return;
    m_paymentEditViewController->prepareContentForEditingPayment(payment);
    showEditView();
}

void INPaymentsPopoverViewController::removePayment(MOPayment *payment)
{
    // The list is rebuilt whether or not the removal succeeded; removing the last payment makes
    // adjustContent switch to the form for a new payment.
    INPaymentEditor::removePayment(payment);
    adjustContent();
}

void INPaymentsPopoverViewController::paymentWasSaved()
{
    // Closing runs the popover's close callback, which deletes the popover and, with it, this
    // controller.
    if (m_popover)
        m_popover->performClose();
}
