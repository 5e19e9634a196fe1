/*
 * Shows a payment code graphic's fields in a form and writes edits back as undoable changes.
 * Editing signals reach commit, which passes the field and value to the static setValue. setValue
 * compares against value(), writes through the graphic's setter, registers an undo closure that
 * calls setValue with the old value, names the action and marks the graphic dirty. setGraphic ties
 * showValues to the undo manager's undo and redo signals, so the form reloads after either.
 * Purpose lines are converted between stored strings and token lists by VQTokenFieldTransformer.
 */
#include "LayoutDesigner/Inspector/INBezahlCodeViewController.h"

#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Platform/Undo/UndoManager.h"
#include "Tokens/VQTokenFieldTransformer.h"

#include "ui_BezahlCode.h"

#include <QLineEdit>

namespace {

// The link types of the kind menu, in its order.
constexpr qint64 kFirstLinkType = 1;
// Combo index 0 stands for link type 1, and index 5 for type 6.
constexpr qint64 kLastLinkType = 6;

} // namespace

INBezahlCodeViewController::INBezahlCodeViewController(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::BezahlCode>())
{
    m_ui->setupUi(this);
    // The index is shifted by the first type, so choosing index 2 commits link type 3.
    connect(m_ui->linkTypeCombo, &QComboBox::activated, this,
            [this](int index) { commit(Field::LinkType, qint64(index) + kFirstLinkType); });
    const std::pair<QLineEdit *, Field> lines[] = { { m_ui->accountOwnerEdit, Field::AccountOwner },
                                                    { m_ui->accountNrEdit, Field::AccountNr },
                                                    { m_ui->bankCodeEdit, Field::BankCode },
                                                    { m_ui->ibanEdit, Field::IBAN },
                                                    { m_ui->bicEdit, Field::BIC },
                                                    { m_ui->sepaEdit, Field::SEPA } };
    // editingFinished fires on Return or on losing focus. setValue ignores unchanged text, so
    // leaving an untouched field adds no undo step.
    for (const auto &[edit, field] : lines)
        connect(edit, &QLineEdit::editingFinished, this, [this, edit = edit, field = field] { commit(field, edit->text()); });
    const std::pair<VQTokenField *, Field> purposes[] = { { m_ui->purpose1Edit, Field::Purpose1 },
                                                          { m_ui->purpose2Edit, Field::Purpose2 } };
    for (const auto &[edit, field] : purposes) {
        connect(edit, &VQTokenField::editingFinished, this, [this, edit = edit, field = field] {
            // m_shownPurposes[0] belongs to the first purpose line and [1] to the second.
            const int line = field == Field::Purpose1 ? 0 : 1;
            const QVariantList parts = edit->objectValue();
            // Compares the token list with the one last shown, so losing focus on an unchanged
            // line converts and writes nothing.
            if (parts == m_shownPurposes[line])
                return;
            m_shownPurposes[line] = parts;
            commit(field, VQTokenFieldTransformer().reverseTransformedValue(parts).toString());
        });
    }
}

INBezahlCodeViewController::~INBezahlCodeViewController() = default;

// The old connections are dropped first, so a previous graphic's undo manager no longer reloads
// this form. A null graphic leaves nothing connected, and showValues disables the form.
void INBezahlCodeViewController::setGraphic(std::shared_ptr<INBezahlCodeGraphic> graphic)
{
    for (const QMetaObject::Connection &connection : m_undoConnections)
        disconnect(connection);
    m_undoConnections.clear();
    m_graphic = std::move(graphic);
    // Through the QPointer, m_undoManager reads as null once the manager is destroyed.
    m_undoManager = m_graphic ? m_graphic->undoManager() : nullptr;
    if (m_undoManager) {
        m_undoConnections.push_back(connect(m_undoManager, &UndoManager::didUndo, this, &INBezahlCodeViewController::showValues));
        m_undoConnections.push_back(connect(m_undoManager, &UndoManager::didRedo, this, &INBezahlCodeViewController::showValues));
    }
    showValues();
}

void INBezahlCodeViewController::showValues()
{
    setEnabled(m_graphic != nullptr);
    if (!m_graphic)
        return;
    const INBezahlCodeGraphic &graphic = *m_graphic;
    const qint64 type = graphic.linkType();
    // Types outside 1 to 6 are shown as the first item without being written back; type 0 or 9
    // both show index 0. Neither setCurrentIndex nor setText emits the signals connected above, so
    // showing commits nothing.
    m_ui->linkTypeCombo->setCurrentIndex(int((type >= kFirstLinkType && type <= kLastLinkType ? type : kFirstLinkType) - kFirstLinkType));
    m_ui->accountOwnerEdit->setText(graphic.accountOwner());
    m_ui->accountNrEdit->setText(graphic.accountNr());
    m_ui->bankCodeEdit->setText(graphic.bankCode());
    m_ui->ibanEdit->setText(graphic.IBAN());
    m_ui->bicEdit->setText(graphic.BIC());
    m_ui->sepaEdit->setText(graphic.SEPA());
    const VQTokenFieldTransformer transformer;
    // The shown lists are stored before the fields get them, so the next editingFinished compares
    // against what was just shown.
    m_shownPurposes[0] = transformer.transformedValue(graphic.purpose1()).toList();
    m_shownPurposes[1] = transformer.transformedValue(graphic.purpose2()).toList();
    m_ui->purpose1Edit->setObjectValue(m_shownPurposes[0]);
    m_ui->purpose2Edit->setObjectValue(m_shownPurposes[1]);
}

void INBezahlCodeViewController::commit(Field field, const QVariant &value)
{
    if (m_graphic)
        setValue(*m_graphic, field, value);
}

// An invalid QVariant comes back only for a value outside the enum.
QVariant INBezahlCodeViewController::value(const INBezahlCodeGraphic &graphic, Field field)
{
    switch (field) {
    case Field::LinkType: return graphic.linkType();
    case Field::AccountOwner: return graphic.accountOwner();
    case Field::AccountNr: return graphic.accountNr();
    case Field::BankCode: return graphic.bankCode();
    case Field::IBAN: return graphic.IBAN();
    case Field::BIC: return graphic.BIC();
    case Field::SEPA: return graphic.SEPA();
    case Field::Purpose1: return graphic.purpose1();
    case Field::Purpose2: return graphic.purpose2();
    }
    return {};
}

void INBezahlCodeViewController::setValue(INBezahlCodeGraphic &graphic, Field field, const QVariant &value)
{
    // The old value is read before the setter runs, because the undo closure needs it.
    const QVariant old = INBezahlCodeViewController::value(graphic, field);
    if (old == value)
        return;
    const QString text = value.toString();
    switch (field) {
    case Field::LinkType: graphic.setLinkType(value.toLongLong()); break;
    case Field::AccountOwner: graphic.setAccountOwner(text); break;
    case Field::AccountNr: graphic.setAccountNr(text); break;
    case Field::BankCode: graphic.setBankCode(text); break;
    case Field::IBAN: graphic.setIBAN(text); break;
    case Field::BIC: graphic.setBIC(text); break;
    case Field::SEPA: graphic.setSEPA(text); break;
    case Field::Purpose1: graphic.setPurpose1(text); break;
    case Field::Purpose2: graphic.setPurpose2(text); break;
    }
    if (UndoManager *undo = graphic.undoManager()) {
        // The closure holds only a weak reference, so the undo stack does not keep the graphic
        // alive; once the graphic is gone, undoing does nothing.
        const std::weak_ptr<ILGraphic> weak = graphic.weak_from_this();
        // Undo goes back through setValue, so it registers, names and redraws just like an edit.
        undo->registerUndo(&graphic, [weak, field, old] {
            if (const auto target = std::dynamic_pointer_cast<INBezahlCodeGraphic>(weak.lock()))
                setValue(*target, field, old);
        });
        undo->setActionName(tr("Payment Code"));
    }
    // The graphic is marked dirty after every actual change, whether or not it has an undo
    // manager.
    graphic.postDidBecomeDirtyNotificationForGraphic(graphic);
}
