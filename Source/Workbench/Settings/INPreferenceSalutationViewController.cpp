/*
 * Edits four per-database texts in token fields. Each field is bound to its parameter through
 * m_params. Its tokens button gets a menu of the tokens of its group: salutation for the three
 * salutations, address for the address format. The destructor deletes the view while the
 * parameters still exist.
 */
#include "Workbench/Settings/INPreferenceSalutationViewController.h"

#include "Model/Parameters/INProxyParams.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"
#include "Workbench/Settings/INPreferenceTokenMenu.h"

#include "ui_PreferencesSalutation.h"

INPreferenceSalutationViewController::INPreferenceSalutationViewController(INWorkbench *workbench, const QString &,
                                                                           QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_params(std::make_unique<INProxyParams>(managedObjectContext()))
{ }

INPreferenceSalutationViewController::~INPreferenceSalutationViewController()
{
    // The fields' bindings read the parameters, which go first.
    if (isViewLoaded())
        delete view();
}

UndoManager *INPreferenceSalutationViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

QWidget *INPreferenceSalutationViewController::loadView()
{
    auto *view = new QWidget;
    Ui::PreferencesSalutation form;
    form.setupUi(view);
    InterfaceLocalizer().localize(view);
    // One row per text: its field, its tokens button, the parameter it edits and the group of
    // tokens offered.
    const struct
    {
        VQTokenField *field;
        QToolButton *tokens;
        const char *parameter;
        const char *group;
    } rows[] = {
        { form.companySalutationField, form.companySalutationTokensButton, "INDefaultCompanySalutation", "salutation" },
        { form.femaleSalutationField, form.femaleSalutationTokensButton, "INDefaultFemaleSalutation", "salutation" },
        { form.maleSalutationField, form.maleSalutationTokensButton, "INDefaultMaleSalutation", "salutation" },
        { form.addressFormatField, form.addressFormatTokensButton, "INDefaultAddressFormat", "address" }
    };
    for (const auto &row : rows) {
        // The field reads and writes the parameter of that name through the page's parameters.
        row.field->bindValue(m_params.get(), QString::fromLatin1(row.parameter));
        // The button's menu puts the group's tokens into this row's field.
        INPreferenceTokenMenu::attach(row.tokens, row.field, QString::fromLatin1(row.group));
    }
    return view;
}
