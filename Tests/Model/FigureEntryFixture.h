// The application's model in which documents are FigureEntry objects: documents whose computed figures
// ("gross", "totalPaid", "totalBalance", "paymentStatus", ...) are set by the test instead of computed, so
// that what clients, projects and payments make of them is tested apart from the document rules.
#pragma once

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/ModelFixture.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"

#include <QFile>
#include <QHash>

class FigureEntry : public MOEntry
{
public:
    // Sets a figure as the document rules would, announcing its change to observers.
    void setFigure(const QString &key, const QVariant &value)
    {
        willChangeValueForKey(key);
        m_figures.insert(key, value);
        didChangeValueForKey(key);
    }
    void setFigure(const QString &key, const char *decimal)
    {
        setFigure(key, QVariant::fromValue(Decimal::fromString(QString::fromLatin1(decimal))));
    }

    QVariant valueForKey(const QString &key) const override
    {
        const auto found = m_figures.constFind(key);
        return found != m_figures.constEnd() ? found.value() : MOEntry::valueForKey(key);
    }

private:
    QHash<QString, QVariant> m_figures;
};

class FigureModelTest : public ModelTest
{
protected:
    ManagedObjectModelPtr model() const override
    {
        static const ManagedObjectModelPtr figures = [] {
            AmbrelModel::registerClasses();
            ObjectClassRegistry::registerClass<FigureEntry>(QStringLiteral("FigureEntry"));
            QFile file(QStringLiteral(":/Models/Ambrel23.json"));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray json = file.readAll();
            const QByteArray entryClass = R"("className": "MOEntry")";
            EXPECT_TRUE(json.contains(entryClass));
            json.replace(entryClass, R"("className": "FigureEntry")");
            Error error;
            ManagedObjectModelPtr model = ManagedObjectModel::fromJson(json, QString(), &error);
            EXPECT_TRUE(model) << error.toString().toStdString();
            return model;
        }();
        return figures;
    }

    // A document type with the balance and stock behaviour of the document rules' built-in types.
    MOEntryType *entryType(int balanceType, int stockModifier = 0)
    {
        auto *type = insert<MOEntryType>();
        type->setBalanceType(balanceType);
        type->setStockModifier(stockModifier);
        return type;
    }

    FigureEntry *entry(MOEntryType *type, bool sent = true)
    {
        auto *document = context->insertNewObject<FigureEntry>(QString::fromLatin1(MOEntry::kEntityName));
        EXPECT_NE(document, nullptr);
        document->setEntryType(type);
        if (sent)
            document->setSentDate(QDateTime(QDate(2024, 5, 2), QTime(9, 0), Qt::UTC));
        return document;
    }
};
