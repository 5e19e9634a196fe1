// How the lines of a document are drawn and typed: a flat background, a light grey selection under
// which text stays dark, a separator under each row that fades in and out at its ends. The title of an
// item line offers the catalogue items whose number or title matches what is typed, choosing one putting
// that item's line in its place; a description is typed over several lines (Return breaks the line, Tab
// moves on), and the row grows as it is typed; the units and the tax are chosen from pop-ups.
// Main thread only.
#pragma once

#include <QLinearGradient>
#include <QStyledItemDelegate>

class INEntryLineItemsEditor;

class INLineItemTableRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // The selection's grey, and the separator's grey and where it reaches full strength.
    static constexpr double kSelectionWhite = 0.82;
    static constexpr double kSeparatorWhite = 0.8;
    static constexpr double kSeparatorFade = 0.35;

    INLineItemTableRowDelegate(INEntryLineItemsEditor &editor, QObject *parent = nullptr);

    // The separator of a row as wide as `width`: transparent at both ends, full grey between 35 % and
    // 65 % of the width.
    static QLinearGradient separatorGradient(double width);
    // The lines of `text`, wrapped at `width` in `font`, that fit `height` whole; the last one shown ends in
    // an ellipsis when more would follow. A description longer than its row is shown so, never with a line
    // cut in half at the row's edge.
    static QString fittingText(const QString &text, const QFont &font, int width, int height);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    // The editor leaves the row's separator (its last pixel line) in view.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // The editor property that holds the catalogue item chosen in the title's completion.
    static constexpr const char *kChosenItemProperty = "ambrelChosenCatalogItem";
    // The pause in typing a line's title after which the catalogue's matching items are offered.
    static constexpr int kCatalogSearchDelayMilliseconds = 150;

signals:
    // The description of the row is being typed; the text so far.
    void descriptionEdited(int row, const QString &text);
    // Ctrl+End (`toEnd`) or Ctrl+Home was pressed in a cell: the cell was committed and closed, and the
    // table goes to its last or first line.
    void jumpRequested(bool toEnd);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    void offerCatalogItems(QWidget *editor, const QString &text) const;

    INEntryLineItemsEditor &m_editor;
};
