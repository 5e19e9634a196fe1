#include "HTTP/API/INHTTPKeptAnswers.h"

INHTTPKeptAnswers::INHTTPKeptAnswers(int maxAnswers, qsizetype maxBytes)
    : m_maxAnswers(maxAnswers)
    , m_maxBytes(maxBytes)
{ }

std::optional<INHTTPKeptAnswers::Answer> INHTTPKeptAnswers::find(const QByteArray &target, quint64 count) const
{
    std::lock_guard lock(m_mutex);
    if (m_madeAt != count)
        return std::nullopt;
    const auto it = m_answers.constFind(target);
    if (it == m_answers.constEnd())
        return std::nullopt;
    return *it;
}

void INHTTPKeptAnswers::keep(const QByteArray &target, Answer answer, quint64 count)
{
    const qsizetype size = answer.body.size();
    if (size > m_maxBytes / 4)
        return;
    std::lock_guard lock(m_mutex);
    const auto existing = m_madeAt == count ? m_answers.constFind(target) : m_answers.constEnd();
    const bool replacing = existing != m_answers.constEnd();
    const qsizetype others = m_bytes - (replacing ? existing->body.size() : 0);
    if (m_madeAt != count || (!replacing && m_answers.size() >= m_maxAnswers) || others + size > m_maxBytes) {
        m_answers.clear();
        m_bytes = 0;
        m_madeAt = count;
    } else {
        m_bytes = others;
    }
    m_answers.insert(target, std::move(answer));
    m_bytes += size;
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
