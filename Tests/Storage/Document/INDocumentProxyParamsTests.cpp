#include "Storage/Document/DocumentTestSupport.h"

#include "Model/Entities/MOParameter.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Parameters/ContextParameters.h"
#include "Storage/Defaults/INDBDefaults.h"
#include "Storage/Document/INDocumentProxyParams.h"

using namespace DocumentTest;

namespace {

class INDocumentProxyParamsTest : public DocumentFixture
{
protected:
    // Opens the fixture's package with the model's services; a failed open is only an EXPECT
    // failure, so the caller still receives the document.
    std::unique_ptr<INPersistentDocument> openModelDocument()
    {
        auto document = std::make_unique<INPersistentDocument>(modelServices());
        Error error;
        EXPECT_TRUE(document->open(packagePath(), &error)) << error.toString().toStdString();
        return document;
    }
};

} // namespace

TEST_F(INDocumentProxyParamsTest, OpenSequence_FillsTheModelsParametersFromTheDefaults)
{
    auto document = openModelDocument();
    ManagedObjectContext &context = *document->managedObjectContext();
    const QVariantMap defaults = INDBDefaults::defaultParams();
    ASSERT_FALSE(defaults.isEmpty());
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // Stored as the model's Parameter objects, one per name.
        MOParameter *parameter = ContextParameters::parameterForName(context, it.key());
        ASSERT_TRUE(parameter) << it.key().toStdString();
        EXPECT_EQ(parameter->objectValue(), it.value()) << it.key().toStdString();
    }
    // Closing and reopening shows the value reached the store, not just memory.
    document->params()->setValueForKey(2, "INBackupFileLimit");
    ASSERT_TRUE(document->close());

    document = openModelDocument();
    EXPECT_EQ(document->params()->valueForKey("INBackupFileLimit").toInt(), 2);
}

TEST_F(INDocumentProxyParamsTest, StoredObject_IsKeptAsAReferenceAndReadThroughKeyPaths)
{
    auto document = openModelDocument();
    ManagedObjectContext &context = *document->managedObjectContext();
    MOTaxGroup *taxGroup = MOTaxGroup::insertTaxGroupInManagedObjectContext(context);
    taxGroup->setName("VAT 19%");
    // proxy() belongs to INDocumentProxyParams, not the base params type, hence the cast and its
    // check.
    auto *params = dynamic_cast<INDocumentProxyParams *>(document->params());
    ASSERT_TRUE(params);
    params->setValueForKey(taxGroup->toVariant(), "INSpecialTaxGroup");
    EXPECT_EQ(ContextParameters::parameterForName(context, "INSpecialTaxGroup")->value().toString(),
              "uuid://" + taxGroup->uniqueID());
    EXPECT_EQ(params->proxy().valueForKeyPath("INSpecialTaxGroup.name"), QVariant("VAT 19%"));
    // A key with no stored parameter reads back as an invalid QVariant.
    EXPECT_FALSE(params->valueForKey("INNeverSet").isValid());
}
