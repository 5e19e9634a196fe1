// The fixture of the documents tests: the sending fixture's new database (shipped layouts, a client, a
// draft invoice of two lines, a default payment type) with an undo manager on its context that groups by event, and
// helpers that read a document's lines as a string of titles.
#pragma once

#include "Workbench/Sending/SendingTestSupport.h"

#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/Undo/UndoManager.h"

class DocumentsTest : public SendingTest
{
protected:
    void SetUp() override
    {
        SendingTest::SetUp();
        MOPaymentType *transfer = MOPaymentType::insertPaymentType(*context);
        transfer->setName(QStringLiteral("Bank transfer"));
        transfer->setIsDefault(true);
        context->setUndoManager(&undo);
    }
    void TearDown() override
    {
        context->setUndoManager(nullptr);
        SendingTest::TearDown();
    }

    // A draft invoice whose lines are titled by the letters: "C" an additional cost, "N" a note,
    // "T" a title, anything else an item.
    MOEntry *documentWithLines(const char *letters)
    {
        MOEntry *entry = makeInvoice({});
        for (const char *letter = letters; *letter; ++letter) {
            const QString type = *letter == 'C' ? MOLineItem::kAdditionalCost
                : *letter == 'N'                ? MOLineItem::kNote
                : *letter == 'T'                ? MOLineItem::kTitle
                                                : MOLineItem::kItem;
            MOLineItem *line = insert<MOLineItem>();
            line->setType(type);
            line->setTitle(QString(QLatin1Char(*letter)));
            line->setOrder(int(entry->lineItems().size()));
            line->setEntry(entry);
        }
        settle();
        return entry;
    }

    // The titles in order; a new line without a title shows as its type's first letter in lower case.
    static QString titles(const MOEntry *entry)
    {
        QString text;
        const QList<MOLineItem *> lines = entry->orderedLineItems();
        for (qsizetype position = 0; position < lines.size(); ++position) {
            EXPECT_EQ(lines.at(position)->order(), position) << "orders are dense from 0";
            const QString title = lines.at(position)->title();
            text += title.isEmpty() ? lines.at(position)->type().left(1).toLower() : title;
        }
        return text;
    }

    void lock(MOEntry *entry)
    {
        entry->setSentDate(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
        settle();
        ASSERT_TRUE(entry->isLocked());
    }

    // Closes the undo group the fixture's own changes opened and forgets it, so that the next command
    // is the first thing undo takes back.
    void settle()
    {
        context->processPendingChanges();
        drainEvents();
        undo.removeAllActions();
    }

    UndoManager undo; // grouping by event, as in the application
};
