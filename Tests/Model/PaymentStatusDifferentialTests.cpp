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

// The query fuzzer's choices: one byte each, 0 once the input is spent.
struct ByteChooser
{
    std::vector<int> bytes;
    std::size_t position = 0;
    int pick(int n) { return position < bytes.size() ? bytes[position++] % n : 0; }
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

TEST_F(PaymentStatusDifferentialTest, GeneratedFollowedLists_HoldWhatMemoryGivesThroughChangesAndRollback)
{
    constexpr int kRequests = 200;
    RandomChooser chooser { std::mt19937(20261214) };
    for (int i = 0; i < kRequests; ++i) {
        PaymentStatusDifferential::RequestGenerator generator(chooser, documents);
        const FetchRequest request = generator.request();
        const QString difference = PaymentStatusDifferential::followedMismatch(chooser, *context, documents, request);
        ASSERT_TRUE(difference.isEmpty()) << "request " << i << ": " << difference.toStdString();
    }
}

// The input on which the fuzzer found that a list missed a payment set to a cent.
TEST_F(PaymentStatusDifferentialTest, FollowedListFuzzerInput_PaymentSetToACent_HoldsWhatMemoryGives)
{
    ByteChooser chooser { { 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x07, 0x04 } };
    PaymentStatusDifferential::RequestGenerator generator(chooser, documents);
    const FetchRequest request = generator.request();
    EXPECT_EQ(PaymentStatusDifferential::followedMismatch(chooser, *context, documents, request).toStdString(), "");
}
