/*
 * A bounded cache, guarded by one mutex, of answers all made at one change count, m_madeAt;
 * keeping an answer of a later count clears the cache. findOrMake adds m_making, a record of
 * answers still being made, so that concurrent callers for the same target and count wait on
 * m_made for a single maker. The maker runs outside the lock and publishes its result through
 * keepLocked.
 */
#include "HTTP/API/INHTTPKeptAnswers.h"

INHTTPKeptAnswers::INHTTPKeptAnswers(int maxAnswers, qsizetype maxBytes)
    : m_maxAnswers(maxAnswers)
    , m_maxBytes(maxBytes)
{ }

std::optional<INHTTPKeptAnswers::Answer> INHTTPKeptAnswers::find(const QByteArray &target, quint64 count) const
{
    std::lock_guard lock(m_mutex);
    // A different count means the kept answers are stale, so nothing matches even when the target
    // is present.
    if (m_madeAt != count)
        return std::nullopt;
    const auto it = m_answers.constFind(target);
    if (it == m_answers.constEnd())
        return std::nullopt;
    return *it;
}

void INHTTPKeptAnswers::keep(const QByteArray &target, Answer answer, quint64 count)
{
    std::lock_guard lock(m_mutex);
    keepLocked(target, std::move(answer), count);
}

void INHTTPKeptAnswers::keepLocked(const QByteArray &target, Answer answer, quint64 count)
{
    const qsizetype size = answer.body.size();
    // Counts only grow: an answer finished after one of a later count is of no use any more, and must
    // not push the later ones out.
    if (size > m_maxBytes / 4 || count < m_madeAt)
        return;
    // Only an entry of the current count can be replaced; a new count has no entries yet.
    const auto existing = m_madeAt == count ? m_answers.constFind(target) : m_answers.constEnd();
    const bool replacing = existing != m_answers.constEnd();
    const qsizetype others = m_bytes - (replacing ? existing->body.size() : 0);
    // A new count, a full table with a new target, or too many bytes after the swap all start over
    // with this answer alone. For example, with a bound of 4 answers and four kept at count 7, a
    // fifth target at count 7 clears the other four.
    if (m_madeAt != count || (!replacing && m_answers.size() >= m_maxAnswers) || others + size > m_maxBytes) {
        m_answers.clear();
        m_bytes = 0;
        m_madeAt = count;
    } else {
        // When replacing or adding within bounds, the old body's bytes come off here and the new
        // size is added below.
        m_bytes = others;
    }
    m_answers.insert(target, std::move(answer));
    m_bytes += size;
}

std::optional<INHTTPKeptAnswers::Answer> INHTTPKeptAnswers::findOrMake(const QByteArray &target, quint64 count,
                                                                       const std::function<Made()> &make, bool *madeHere)
{
    *madeHere = false;
    std::unique_lock lock(m_mutex);
    if (m_madeAt == count) {
        if (const auto kept = m_answers.constFind(target); kept != m_answers.constEnd())
            return *kept;
    }
    // A caller waits only for a making of the same count; a making of an older count is
    // overwritten in m_making by the new one below.
    if (const auto making = m_making.constFind(target); making != m_making.constEnd() && (*making)->count == count) {
        const std::shared_ptr<Making> shared = *making;
        // wait releases the mutex while it blocks, and the predicate covers spurious wake-ups; the
        // shared answer can be empty when the maker produced none.
        m_made.wait(lock, [&] { return shared->done; });
        return shared->answer;
    }
    // A making of an older count that is still under way is left to finish for its own waiters.
    const auto making = std::make_shared<Making>();
    making->count = count;
    m_making.insert(target, making);
    // The lock is released before make(), so other targets and their waiters are not held up while
    // this answer is made.
    lock.unlock();
    *madeHere = true;
    Made made;
    // The waiters are let go however the making ends, a throw included (they then make their own).
    struct Finish
    {
        INHTTPKeptAnswers &self;
        const QByteArray &target;
        const std::shared_ptr<Making> &making;
        Made &made;
        quint64 count;
        ~Finish()
        {
            {
                std::lock_guard lock(self.m_mutex);
                making->answer = made.answer;
                making->done = true;
                // The entry is removed only while it is still this making, since a making of a
                // newer count may have taken its place.
                if (self.m_making.value(target) == making)
                    self.m_making.remove(target);
                if (made.answer && made.keep)
                    self.keepLocked(target, *made.answer, count);
            }
            // Notification comes after the lock is released; every target shares m_made, so each
            // waiter rechecks its own done flag.
            self.m_made.notify_all();
        }
    } finish {*this, target, making, made, count};
    // The return value is copied from `made` before Finish's destructor publishes it and wakes the
    // waiters.
    made = make();
    return made.answer;
}

qsizetype INHTTPKeptAnswers::bytes() const
{
    std::lock_guard lock(m_mutex);
    return m_bytes;
}

int INHTTPKeptAnswers::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_answers.size());
}
