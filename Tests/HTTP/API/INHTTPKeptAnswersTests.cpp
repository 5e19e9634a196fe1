#include "HTTP/API/INHTTPKeptAnswers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

INHTTPKeptAnswers::Answer answerOf(qsizetype bytes)
{
    return { QByteArray(bytes, 'x'), { { "Content-Type", "application/json" } } };
}

} // namespace

TEST(INHTTPKeptAnswers, AnAnswer_IsServedOnlyAtTheChangeCountItWasMadeAt)
{
    INHTTPKeptAnswers kept;
    kept.keep("/clients.json", answerOf(10), 7);
    ASSERT_TRUE(kept.find("/clients.json", 7));
    EXPECT_EQ(kept.find("/clients.json", 7)->body.size(), 10);
    EXPECT_EQ(kept.find("/clients.json", 7)->headers.first().first, "Content-Type");
    EXPECT_FALSE(kept.find("/clients.json", 8));
    EXPECT_FALSE(kept.find("/items.json", 7));

    // An answer of a newer count lets every older one go.
    kept.keep("/items.json", answerOf(5), 8);
    EXPECT_FALSE(kept.find("/clients.json", 7));
    EXPECT_FALSE(kept.find("/clients.json", 8));
    EXPECT_EQ(kept.count(), 1);
    EXPECT_EQ(kept.bytes(), 5);
}

TEST(INHTTPKeptAnswers, BoundsInNumberAndBytes_AreNeverPassed)
{
    // Four answers at most, 400 bytes at most: answers over 100 bytes are never kept.
    INHTTPKeptAnswers kept(4, 400);
    kept.keep("/big.pdf", answerOf(101), 1);
    EXPECT_FALSE(kept.find("/big.pdf", 1));
    EXPECT_EQ(kept.bytes(), 0);

    for (int i = 0; i < 4; ++i)
        kept.keep("/a" + QByteArray::number(i), answerOf(100), 1);
    EXPECT_EQ(kept.count(), 4);
    EXPECT_EQ(kept.bytes(), 400);

    // Keeping the same target again replaces it and counts its bytes once.
    kept.keep("/a0", answerOf(50), 1);
    EXPECT_EQ(kept.count(), 4);
    EXPECT_EQ(kept.bytes(), 350);
    EXPECT_EQ(kept.find("/a0", 1)->body.size(), 50);

    // One more byte than the bound allows starts over.
    kept.keep("/b", answerOf(51), 1);
    EXPECT_EQ(kept.count(), 1);
    EXPECT_EQ(kept.bytes(), 51);

    for (int i = 0; i < 3; ++i)
        kept.keep("/c" + QByteArray::number(i), answerOf(1), 1);
    EXPECT_EQ(kept.count(), 4);
    // A fifth target passes the bound in number.
    kept.keep("/d", answerOf(1), 1);
    EXPECT_EQ(kept.count(), 1);
    EXPECT_TRUE(kept.find("/d", 1));
}

namespace {

// A making that waits until the test lets it finish, so that others come while it is under way.
struct Gate
{
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> makings = 0;

    INHTTPKeptAnswers::Made make(std::optional<INHTTPKeptAnswers::Answer> answer, bool keep)
    {
        ++makings;
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return open; });
        return {std::move(answer), keep};
    }
    void letGo()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

} // namespace

// Many requests for one path right after a change: one makes the answer, the others wait for it and are
// answered with it; whether it is kept for later requests is the maker's to say. A making that gives no
// answer (an error) leaves every waiter to make its own.
TEST(INHTTPKeptAnswers, RequestsAtOneCount_ShareTheAnswerOneOfThemMakes)
{
    struct Case
    {
        const char *name;
        bool answers;
        bool keep;
    };
    for (const Case &test : {Case {"kept", true, true}, Case {"shared only", true, false}, Case {"failed", false, false}}) {
        SCOPED_TRACE(test.name);
        INHTTPKeptAnswers kept;
        Gate gate;
        constexpr int kRequests = 8;
        std::atomic<int> madeHere = 0;
        std::atomic<int> answered = 0;
        std::atomic<int> arrived = 0;
        std::vector<std::thread> requests;
        for (int i = 0; i < kRequests; ++i) {
            requests.emplace_back([&] {
                ++arrived;
                bool made = false;
                const std::optional<INHTTPKeptAnswers::Answer> answer = kept.findOrMake("/documents.json", 3, [&] {
                    return gate.make(test.answers ? std::optional(answerOf(42)) : std::nullopt, test.keep);
                }, &made);
                madeHere += made;
                answered += answer && answer->body.size() == 42;
            });
        }
        // Let the making end only once every request has come: on a loaded machine a thread can take
        // longer to start than any fixed wait.
        while (gate.makings.load() == 0 || arrived.load() < kRequests)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate.letGo();
        for (std::thread &request : requests)
            request.join();
        EXPECT_EQ(gate.makings.load(), 1);
        EXPECT_EQ(madeHere.load(), 1);
        EXPECT_EQ(answered.load(), test.answers ? kRequests : 0);
        EXPECT_EQ(kept.find("/documents.json", 3).has_value(), test.keep);
    }
}

// A request at a newer count never takes an answer being made at an older one (it may not show the
// change that made the count move), nor one made for another path.
TEST(INHTTPKeptAnswers, AnAnswerBeingMadeAtAnOlderCountOrForAnotherPath_IsNotJoined)
{
    INHTTPKeptAnswers kept;
    Gate gate;
    std::thread older([&] {
        bool made = false;
        kept.findOrMake("/documents.json", 3, [&] { return gate.make(answerOf(1), true); }, &made);
    });
    while (gate.makings.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    for (const auto &[target, count] : {std::pair<QByteArray, quint64> {"/documents.json", 4}, {"/clients.json", 3}}) {
        bool made = false;
        const std::optional<INHTTPKeptAnswers::Answer> answer
            = kept.findOrMake(target, count, [&] { return INHTTPKeptAnswers::Made {answerOf(2), true}; }, &made);
        EXPECT_TRUE(made) << target.toStdString() << " at " << count;
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->body.size(), 2);
    }
    gate.letGo();
    older.join();
    // The older answer, finished last, does not push out the newer one.
    ASSERT_TRUE(kept.find("/documents.json", 4));
    EXPECT_EQ(kept.find("/documents.json", 4)->body.size(), 2);
    EXPECT_FALSE(kept.find("/documents.json", 3));
}
