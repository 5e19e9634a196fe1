#include "Workbench/Documents/INLineItemTableRowDelegate.h"

#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"
#include "Workbench/Documents/INLineItemsTableModel.h"
#include "Workbench/Documents/INPastedTextEdit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {

// The role of a completion entry's catalogue item.
constexpr int kCatalogItemRole = Qt::UserRole + 1;

} // namespace

INLineItemTableRowDelegate::INLineItemTableRowDelegate(INEntryLineItemsEditor &editor, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_editor(editor)
{ }

QLinearGradient INLineItemTableRowDelegate::separatorGradient(double width)
{
    QLinearGradient gradient(0, 0, width, 0);
    QColor grey = QColor::fromRgbF(kSeparatorWhite, kSeparatorWhite, kSeparatorWhite, 0);
    gradient.setColorAt(0, grey);
    grey.setAlphaF(1);
    gradient.setColorAt(kSeparatorFade, grey);
    gradient.setColorAt(1 - kSeparatorFade, grey);
    grey.setAlphaF(0);
    gradient.setColorAt(1, grey);
    return gradient;
}

void INLineItemTableRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    painter->save();
    painter->fillRect(option.rect, option.palette.base());
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(QRectF(option.rect).adjusted(0, 0.5, 0, -0.5),
                          QColor::fromRgbF(kSelectionWhite, kSelectionWhite, kSelectionWhite));
    // The separator spans the whole row, so its gradient is laid over the viewport's width.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const double width = view ? view->viewport()->width() : option.rect.width();
    painter->fillRect(QRect(option.rect.left(), option.rect.bottom(), option.rect.width(), 1), separatorGradient(width));
    painter->restore();

    // Text in a selected row stays dark on the light grey.
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    cell.backgroundBrush = Qt::NoBrush;
    cell.features &= ~QStyleOptionViewItem::Alternate;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    if (index.column() == INLineItemsTableModel::DescriptionColumn) {
        cell.features |= QStyleOptionViewItem::WrapText;
        // Laid out in the width the style draws the text in (inside its own margins), so that its lines
        // wrap where ours do and no line beyond those that fit is cut by the row's edge.
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        cell.text = fittingText(cell.text, cell.font, textRect.width() - 2 * margin, textRect.height());
    }
    // A wrapped description longer than its row stops at the row's edge.
    painter->save();
    painter->setClipRect(option.rect);
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    painter->restore();
}

QString INLineItemTableRowDelegate::fittingText(const QString &text, const QFont &font, int width, int height)
{
    const QFontMetrics metrics(font);
    const int fitting = std::max(1, height / std::max(1, metrics.lineSpacing()));
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    QStringList lines;
    bool more = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == fitting) {
            more = true;
            break;
        }
        lines << laidOut.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (!more)
        return text;
    lines.last() = metrics.elidedText(lines.last() + QChar(0x2026), Qt::ElideRight, width);
    return lines.join(QLatin1Char('\n'));
}

QWidget *INLineItemTableRowDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                                  const QModelIndex &index) const
{
    if (INLineItemsTableModel::isChoiceColumn(index.column())) {
        auto *popUp = new QComboBox(parent);
        if (const auto *model = qobject_cast<const INLineItemsTableModel *>(index.model()))
            for (const INLineItemsTableModel::Choice &choice : model->choices(index))
                popUp->addItem(choice.title, choice.value);
        return popUp;
    }
    if (index.column() == INLineItemsTableModel::DescriptionColumn) {
        // Return stays in a plain text edit (the view's editor filter lets it through); Tab moves on.
        auto *text = new INPastedTextEdit(parent);
        text->setFrameShape(QFrame::NoFrame);
        text->setTabChangesFocus(true);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(text, &QPlainTextEdit::textChanged, text, [this, text, row = index.row()] {
            emit const_cast<INLineItemTableRowDelegate *>(this)->descriptionEdited(row, text->toPlainText());
        });
        return text;
    }
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto *field = qobject_cast<QLineEdit *>(editor);
    // The text typed sits where the cell shows it: a figure at the right, on the row's first line.
    if (field)
        field->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
    const auto *model = qobject_cast<const INLineItemsTableModel *>(index.model());
    const MOLineItem *line = model ? model->lineItemAtRow(index.row()) : nullptr;
    if (!field || !line || index.column() != INLineItemsTableModel::TitleColumn || line->type() != MOLineItem::kItem)
        return editor;
    auto *completer = new QCompleter(new QStandardItemModel(field), field);
    completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer->setWidget(field);
    // The catalogue is asked once typing pauses, as the pickers ask: not for every key.
    auto *pause = new QTimer(field);
    pause->setSingleShot(true);
    pause->setInterval(kCatalogSearchDelayMilliseconds);
    connect(pause, &QTimer::timeout, field, [this, field] { offerCatalogItems(field, field->text()); });
    connect(field, &QLineEdit::textEdited, pause, qOverload<>(&QTimer::start));
    // Choosing an item commits it in place of the typed line.
    connect(completer, qOverload<const QModelIndex &>(&QCompleter::activated), field,
            [this, field](const QModelIndex &chosen) {
                field->setProperty(kChosenItemProperty, chosen.data(kCatalogItemRole));
                emit const_cast<INLineItemTableRowDelegate *>(this)->commitData(field);
            });
    return editor;
}

void INLineItemTableRowDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                      const QModelIndex &index) const
{
    QStyledItemDelegate::updateEditorGeometry(editor, option, index);
    QRect geometry = editor->geometry();
    geometry.setBottom(std::min(geometry.bottom(), option.rect.bottom() - 1));
    editor->setGeometry(geometry);
}

void INLineItemTableRowDelegate::offerCatalogItems(QWidget *editor, const QString &text) const
{
    auto *field = qobject_cast<QLineEdit *>(editor);
    QCompleter *completer = field ? field->findChild<QCompleter *>() : nullptr;
    if (!completer)
        return;
    auto *entries = static_cast<QStandardItemModel *>(completer->model());
    entries->clear();
    for (MOItem *item : m_editor.catalogItemsMatching(text)) {
        auto *entry = new QStandardItem(item->nr().isEmpty() ? item->title()
                                                              : QStringLiteral("%1  %2").arg(item->nr(), item->title()));
        entry->setData(KeyValue::fromObject(item), kCatalogItemRole);
        entries->appendRow(entry);
    }
    if (entries->rowCount() > 0)
        completer->complete();
    else if (completer->popup())
        completer->popup()->hide();
}

void INLineItemTableRowDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *popUp = qobject_cast<QComboBox *>(editor)) {
        const KeyValueCoding *current = KeyValue::object(index.data(INLineItemsTableModel::ChoiceRole));
        for (int entry = 0; entry < popUp->count(); ++entry)
            if (KeyValue::object(popUp->itemData(entry)) == current)
                popUp->setCurrentIndex(entry);
        return;
    }
    // The view hands every open editor its cell's value again whenever a line changes (the totals after
    // each edit, a save, a sync): text the user has typed there since it opened is kept, not replaced.
    if (const auto *field = qobject_cast<QLineEdit *>(editor); field && field->isModified())
        return;
    if (const auto *text = qobject_cast<QPlainTextEdit *>(editor); text && text->document()->isModified())
        return;
    QStyledItemDelegate::setEditorData(editor, index);
}

bool INLineItemTableRowDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QWidget *>(object);
    if (editor && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool jump = key->modifiers() == Qt::ControlModifier
            && (key->key() == Qt::Key_End || key->key() == Qt::Key_Home);
        if (jump && event->type() == QEvent::ShortcutOverride) {
            // Taken as a key press, not left to the field (the end of its text) or to a shortcut.
            event->accept();
            return true;
        }
        if (jump) {
            emit commitData(editor);
            emit closeEditor(editor, NoHint);
            emit jumpRequested(key->key() == Qt::Key_End);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void INLineItemTableRowDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *popUp = qobject_cast<QComboBox *>(editor)) {
        model->setData(index, popUp->currentData(), Qt::EditRole);
        return;
    }
    const QVariant chosen = editor->property(kChosenItemProperty);
    if (chosen.isValid()) {
        editor->setProperty(kChosenItemProperty, QVariant());
        model->setData(index, chosen, INLineItemsTableModel::CatalogItemRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}
