/*
 * Checks that the interface localizer puts table translations into widget texts. GermanTables
 * writes a German string table to a temporary folder and builds StringTables from it. The fixture
 * sets up a generated form and localizes it before each test, so the tests only read results.
 * Other tests localize menus reached through window actions, a binding's null placeholder and
 * display pattern, and single strings, including the $AppName substitution and texts with no
 * entry.
 */
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"

#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Bindings/ObservableDictionary.h"
#include "ui_LocalizerForm.h"

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// String tables with a German default table, written to a temporary folder.
class GermanTables
{
public:
    // Creates the "de" folder, writes Localizable.json into it and closes the file before
    // StringTables reads it, so the JSON is on disk at that point.
    GermanTables()
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("de"));
        QFile file(m_dir.filePath(QStringLiteral("de/Localizable.json")));
        file.open(QIODevice::WriteOnly);
        // Keys are the English source texts and values the German ones; "Name" maps to itself, and
        // "$AppName" stands for the application name.
        file.write(R"({"About $AppName": "Über $AppName", "Name": "Name", "Search": "Suchen", "Save": "Sichern",
                      "Saves the document": "Sichert das Dokument", "Print": "Drucken", "Address": "Adresse",
                      "General": "Allgemein", "Notes": "Notizen", "Send": "Senden", "Ascending": "Aufsteigend",
                      "Descending": "Absteigend", "Delete": "Löschen", "Actions": "Aktionen",
                      "No number": "Keine Nummer", "%{value1}@ documents": "%{value1}@ Dokumente"})");
        file.close();
        tables = std::make_unique<StringTables>(m_dir.path(), QStringList{QStringLiteral("de")});
    }

    std::unique_ptr<StringTables> tables;

private:
    QTemporaryDir m_dir;
};

} // namespace

// The sample form, set up and localised into German.
class LocalizedFormTest : public ::testing::Test
{
protected:
    // setupUi must run before localize so every widget and its text already exists when the
    // localizer walks the form.
    void SetUp() override
    {
        ui.setupUi(&form);
        InterfaceLocalizer(*german.tables).localize(&form);
    }

    // german is declared first, so its tables exist before SetUp uses them.
    GermanTables german;
    QWidget form;
    Ui::LocalizerForm ui;
};

TEST_F(LocalizedFormTest, FormAfterSetup_ShowsEveryTextInTheTablesLanguage)
{
    // The window title's "$AppName" is replaced by the application name after translation.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Über Ambrel"));
    EXPECT_EQ(ui.nameLabel->text(), QStringLiteral("Name"));
    EXPECT_EQ(ui.searchField->placeholderText(), QStringLiteral("Suchen"));
    EXPECT_EQ(ui.saveButton->text(), QStringLiteral("Sichern"));
    EXPECT_EQ(ui.saveButton->toolTip(), QStringLiteral("Sichert das Dokument"));
    EXPECT_EQ(ui.addressBox->title(), QStringLiteral("Adresse"));
    EXPECT_EQ(ui.tabs->tabText(0), QStringLiteral("Allgemein"));
    EXPECT_EQ(ui.tabs->tabText(1), QStringLiteral("Notizen"));
    EXPECT_EQ(ui.sendBox->text(), QStringLiteral("Senden"));
    EXPECT_EQ(ui.directionBox->itemText(0), QStringLiteral("Aufsteigend"));
    EXPECT_EQ(ui.directionBox->itemText(1), QStringLiteral("Absteigend"));
    EXPECT_EQ(ui.deleteAction->text(), QStringLiteral("Löschen"));
}

// "Welcome to $AppName" has no entry, so its English stays, but the name is still filled in.
TEST_F(LocalizedFormTest, TextWithoutEntry_StaysButGetsTheApplicationName)
{
    EXPECT_EQ(ui.untranslatedLabel->text(), QStringLiteral("Welcome to Ambrel"));
}

// "Print" has a German entry, yet a button showing only its image keeps its text unchanged.
TEST_F(LocalizedFormTest, ButtonShowingOnlyItsImage_KeepsItsText)
{
    EXPECT_EQ(ui.printButton->text(), QStringLiteral("Print"));
}

// The menu is found through the window's actions: its title and entries are translated and the
// separator is passed over. The binder's null placeholder is translated and pushed on to the
// field's placeholder text.
TEST(InterfaceLocalizer, MenusAndBindingPlaceholders_AreLocalised)
{
    GermanTables german;
    QWidget window;
    QMenu menu(QStringLiteral("Actions"), &window);
    QAction *deleteEntry = menu.addAction(QStringLiteral("Delete"));
    menu.addSeparator();
    window.addAction(menu.menuAction());
    ObservableDictionary attributes;
    auto *field = new QLineEdit(&window);
    auto *binder = new Binder(field, &attributes, QStringLiteral("nr"), BinderOptions::withNullPlaceholder(QStringLiteral("No number")));

    InterfaceLocalizer(*german.tables).localize(&window);

    EXPECT_EQ(menu.title(), QStringLiteral("Aktionen"));
    EXPECT_EQ(deleteEntry->text(), QStringLiteral("Löschen"));
    EXPECT_EQ(binder->nullPlaceholder(), QStringLiteral("Keine Nummer"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Keine Nummer"));
}

TEST(InterfaceLocalizer, LocalizedString_EmptyTextIsLeftAlone)
{
    GermanTables german;
    const InterfaceLocalizer localizer(*german.tables);
    // A null string returns nullopt rather than a lookup result; a known key returns its
    // translation.
    EXPECT_EQ(localizer.localizedString(QString()), std::nullopt);
    EXPECT_EQ(localizer.localizedString(QStringLiteral("Save")), QStringLiteral("Sichern"));
}

// A display pattern is translated as a whole, and the value still goes where the translation puts it.
TEST(InterfaceLocalizer, BindingDisplayPatterns_AreLocalised)
{
    GermanTables german;
    QWidget window;
    ObservableDictionary attributes({ { QStringLiteral("count"), 12 } });
    auto *label = new QLabel(&window);
    BinderOptions options;
    options.displayPattern = QStringLiteral("%{value1}@ documents");
    auto *binder = new Binder(label, &attributes, QStringLiteral("count"), options, "text");
    EXPECT_EQ(label->text(), QStringLiteral("12 documents"));

    InterfaceLocalizer(*german.tables).localize(&window);

    EXPECT_EQ(binder->displayPattern(), QStringLiteral("%{value1}@ Dokumente"));
    EXPECT_EQ(label->text(), QStringLiteral("12 Dokumente"));
    attributes.setValueForKey(3, QStringLiteral("count"));
    EXPECT_EQ(label->text(), QStringLiteral("3 Dokumente"));
}
