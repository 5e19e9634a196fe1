// The payment-status filters of documents give in SQL what memory gives, with sort descriptors, limits and
// offsets, whether the context holds changes (memory judges the documents SQL narrowed) or none (SQL
// settles the plain invoices by their kept gross).
#include "Model/ModelFixture.h"
#include "Model/PaymentStatusDifferential.h"
#include "Platform/ObjectStore/QueryDifferential.h"

#include <random>

namespace {

struct RandomChooser
{
    std::mt19937 generator;
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(generator); }
};

class PaymentStatusDifferentialTest : public ModelTest
{
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        context->setUndoManager(nullptr);
        documents = PaymentStatusDifferential::populate(*context);
        save();
    }

    PaymentStatusDifferential::Documents documents;
};

} // namespace

TEST_F(PaymentStatusDifferentialTest, GeneratedRequests_GiveWhatMemoryGives)
{
    constexpr int kRequests = 200;
    RandomChooser chooser { std::mt19937(20261213) };
    for (int i = 0; i < kRequests; ++i) {
        PaymentStatusDifferential::makePendingChanges(chooser, *context, documents);
        PaymentStatusDifferential::RequestGenerator generator(chooser, documents);
        const FetchRequest request = generator.request();
        const QString difference = QueryDifferential::mismatch(*context, request);
        ASSERT_TRUE(difference.isEmpty()) << "request " << i << ": " << difference.toStdString();
        context->rollback();
    }
}
