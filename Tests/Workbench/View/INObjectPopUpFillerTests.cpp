#include "Workbench/Workbench/WorkbenchWindowFixture.h"

#include "Model/Entities/MOPaymentType.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Workbench/View/INObjectPopUpFiller.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QComboBox>

#include <optional>

using namespace WorkbenchWindowTest;

namespace {

class INObjectPopUpFillerTest : public WorkbenchWindowFixture
{
protected:
    void SetUp() override
    {
        workbench = openNew();
        ASSERT_NE(workbench, nullptr);
        context = workbench->managedObjectContext();
        for (const char *name : { "Cash", "Card", "Cheque" }) {
            MOPaymentType *type = MOPaymentType::insertPaymentType(*context);
            type->setName(QString::fromLatin1(name));
            types.append(type);
        }
        ASSERT_TRUE(save(workbench));
        // Saved: the IDs are the permanent ones.
        for (ManagedObject *type : std::as_const(types))
            ids.append(type->objectID());
        settle();
        forgetUndo();
    }
    // The context lets go of nothing while undo steps may name its objects.
    void forgetUndo() const { context->undoManager()->removeAllActions(); }
    static QString name(ManagedObject *type) { return static_cast<MOPaymentType *>(type)->name(); }
    QStringList titles() const
    {
        QStringList shown;
        for (int index = 0; index < popUp.count(); ++index)
            shown.append(popUp.itemText(index));
        return shown;
    }

    INWorkbench *workbench = nullptr;
    ManagedObjectContext *context = nullptr;
    QList<ManagedObject *> types;
    QList<ManagedObjectID> ids;
    QComboBox popUp;
};

// The items name the objects, the chosen one is chosen (put first when not among them), and a none
// item stands for no object.
TEST_F(INObjectPopUpFillerTest, Fill_ListsTheObjectsAndChoosesOne)
{
    struct Case
    {
        const char *noneTitle;
        std::optional<int> chosen; // index into the types; none: no choice
        bool chosenListed;
        QStringList titles;
        int currentIndex;
    };
    const Case cases[] = {
        { "", 1, true, { "Cash", "Card" }, 1 },
        { "", std::nullopt, true, { "Cash", "Card" }, -1 },
        { "", 2, false, { "Cheque", "Cash", "Card" }, 0 },
        { "None", std::nullopt, true, { "None", "Cash", "Card" }, 0 },
        { "None", 1, true, { "None", "Cash", "Card" }, 2 },
        { "None", 2, false, { "None", "Cheque", "Cash", "Card" }, 1 },
    };
    for (const Case &c : cases) {
        INObjectPopUpFiller filler;
        ManagedObject *chosen = c.chosen ? types.at(*c.chosen) : nullptr;
        filler.fill(&popUp, { types.at(0), types.at(1) }, chosen, name, QString::fromLatin1(c.noneTitle));
        EXPECT_EQ(titles(), c.titles) << c.noneTitle << " " << c.chosen.value_or(-1);
        EXPECT_EQ(popUp.currentIndex(), c.currentIndex) << c.noneTitle << " " << c.chosen.value_or(-1);
        EXPECT_EQ(KeyValue::object(popUp.currentData()), chosen);
    }
}

// What a pop-up lists stays through the window's releases of unused objects (a chosen item is read
// when the form saves, any time later) until the filler lets go of it, and a pop-up filled again lets
// go of what it listed before.
TEST_F(INObjectPopUpFillerTest, ListedObjects_StayThroughReleasesUntilLetGo)
{
    INObjectPopUpFiller filler;
    filler.fill(&popUp, types, nullptr, name);
    types.clear();
    context->releaseUnusedObjects();
    for (int index = 0; index < ids.size(); ++index) {
        ManagedObject *listed = context->objectRegisteredForID(ids.at(index));
        ASSERT_NE(listed, nullptr) << index;
        EXPECT_EQ(KeyValue::object(popUp.itemData(index)), listed);
        EXPECT_EQ(name(listed), popUp.itemText(index));
    }

    filler.fill(&popUp, { context->objectRegisteredForID(ids.at(0)) }, nullptr, name);
    context->releaseUnusedObjects();
    EXPECT_NE(context->objectRegisteredForID(ids.at(0)), nullptr);
    EXPECT_EQ(context->objectRegisteredForID(ids.at(1)), nullptr);
    EXPECT_EQ(context->objectRegisteredForID(ids.at(2)), nullptr);

    filler.hold({ context->objectRegisteredForID(ids.at(0)) });
    filler.release();
    EXPECT_EQ(popUp.count(), 0);
    context->releaseUnusedObjects();
    EXPECT_EQ(context->objectRegisteredForID(ids.at(0)), nullptr);
}

// A window closing takes its context with it: the filler empties its pop-ups, tells its owner and lets
// go of its objects before, so that a form that goes later touches nothing of the closed database.
TEST_F(INObjectPopUpFillerTest, WindowClosing_LetsGoBeforeTheContextGoes)
{
    auto filler = std::make_unique<INObjectPopUpFiller>();
    filler->fill(&popUp, types, types.at(1), name);
    filler->hold({ types.at(0) });
    int heard = 0;
    filler->contextWillGo = [&] {
        ++heard;
        EXPECT_EQ(popUp.count(), 3) << "told before the pop-ups are emptied";
    };
    types.clear();
    ASSERT_TRUE(workbench->closeWindow(INWorkbench::AutomaticBackup::AlreadyMade));
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(popUp.count(), 0);
    filler.reset(); // after the context went: sanitizer builds stop here on a hold still kept
}

} // namespace
