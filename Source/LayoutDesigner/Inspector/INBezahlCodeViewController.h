// The inspector of a payment code graphic, shown in a popover over it when it is double-clicked: the
// kind of link, the payee's account (national and international), the SEPA reference and the two
// purpose lines (composed token strings, shown with their tokens). Each edit is one undo step of the
// layout and redraws the graphic; the fields follow undo and redo. Main thread only.
#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>

class INBezahlCodeGraphic;
class UndoManager;

namespace Ui {
class BezahlCode;
}

class INBezahlCodeViewController : public QWidget
{
    Q_OBJECT

public:
    enum class Field { LinkType, AccountOwner, AccountNr, BankCode, IBAN, BIC, SEPA, Purpose1, Purpose2 };

    explicit INBezahlCodeViewController(QWidget *parent = nullptr);
    ~INBezahlCodeViewController() override;

    const std::shared_ptr<INBezahlCodeGraphic> &graphic() const { return m_graphic; }
    void setGraphic(std::shared_ptr<INBezahlCodeGraphic> graphic);

    // A field's value: the link type as a number, the others as strings.
    static QVariant value(const INBezahlCodeGraphic &graphic, Field field);
    // Sets a changed field, registers its old value for undo with the graphic's undo manager and has
    // the graphic redrawn; the same value changes nothing.
    static void setValue(INBezahlCodeGraphic &graphic, Field field, const QVariant &value);

private:
    void showValues();
    void commit(Field field, const QVariant &value);

    std::unique_ptr<Ui::BezahlCode> m_ui;
    std::shared_ptr<INBezahlCodeGraphic> m_graphic;
    QPointer<UndoManager> m_undoManager;
    std::vector<QMetaObject::Connection> m_undoConnections;
    // The purpose lines as shown, so a field left unchanged writes nothing back.
    QVariantList m_shownPurposes[2];
};
