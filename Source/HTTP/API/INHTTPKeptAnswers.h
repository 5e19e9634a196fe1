// GET answers kept for reuse while the database stays unchanged, all made at one change count of its
// context. Bounded in number and in bytes: a client fetching many large PDFs must not hold the memory,
// so an answer larger than a quarter of the byte bound is never kept. An answer being made is shared
// too: requests for the same target at the same count wait for it instead of each making it again, so
// that after a change many clients cost one answer. Any thread; locked inside.
#pragma once

#include "HTTP/Core/Responses/HTTPResponse.h"

#include <QByteArray>
#include <QHash>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class INHTTPKeptAnswers
{
public:
    struct Answer
    {
        QByteArray body;
        HTTPResponse::Headers headers;
    };

    static constexpr int kMaxAnswers = 256;
    static constexpr qsizetype kMaxBytes = qsizetype(64) * 1024 * 1024;

    explicit INHTTPKeptAnswers(int maxAnswers = kMaxAnswers, qsizetype maxBytes = kMaxBytes);

    // The answer kept for the request target while the change count is still `count`.
    std::optional<Answer> find(const QByteArray &target, quint64 count) const;
    // Keeps the answer made at `count`. Answers of an earlier count go first, and all of them when the
    // bound in number or bytes would be passed; an answer of an earlier count than those kept is not kept.
    void keep(const QByteArray &target, Answer answer, quint64 count);

    // What a maker made: the answer to share with the requests that waited for it (none: they make their
    // own, as after an error), and whether to keep it for later ones too.
    struct Made
    {
        std::optional<Answer> answer;
        bool keep = false;
    };
    // The answer for the target at `count`: the kept one; else, while another caller makes it at that
    // count, the one that caller makes, once made; else this caller runs `make` (outside the lock, with
    // *madeHere set) and its answer is shared and kept as `make` says.
    std::optional<Answer> findOrMake(const QByteArray &target, quint64 count, const std::function<Made()> &make,
                                     bool *madeHere);

    qsizetype bytes() const;
    int count() const;

private:
    struct Making
    {
        quint64 count = 0;
        bool done = false;
        std::optional<Answer> answer;
    };

    void keepLocked(const QByteArray &target, Answer answer, quint64 count);

    const int m_maxAnswers;
    const qsizetype m_maxBytes;
    mutable std::mutex m_mutex;
    QHash<QByteArray, Answer> m_answers;
    quint64 m_madeAt = 0;
    qsizetype m_bytes = 0;
    QHash<QByteArray, std::shared_ptr<Making>> m_making;
    std::condition_variable m_made;
};
