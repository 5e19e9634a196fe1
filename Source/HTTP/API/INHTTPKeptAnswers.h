// GET answers kept for reuse while the database stays unchanged, all made at one change count of its
// context. Bounded in number and in bytes: a client fetching many large PDFs must not hold the memory,
// so an answer larger than a quarter of the byte bound is never kept. Any thread; locked inside.
#pragma once

#include "HTTP/Core/Responses/HTTPResponse.h"

#include <QByteArray>
#include <QHash>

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
    // Keeps the answer made at `count`. Answers of another count go first, and all of them when the bound
    // in number or bytes would be passed.
    void keep(const QByteArray &target, Answer answer, quint64 count);

    qsizetype bytes() const;
    int count() const;

private:
    const int m_maxAnswers;
    const qsizetype m_maxBytes;
    mutable std::mutex m_mutex;
    QHash<QByteArray, Answer> m_answers;
    quint64 m_madeAt = 0;
    qsizetype m_bytes = 0;
};
