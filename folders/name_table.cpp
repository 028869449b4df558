#include "folders/name_table.h"

#include "folders/worker_threads.h"

#include <algorithm>
#include <array>
#include <utility>

namespace folders {
namespace {

char16_t folded(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 0x20) : c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

// compareWithoutCase for names whose first `from` characters are known to be the same but
// for case.
int compareWithoutCaseFrom(QStringView a, QStringView b, qsizetype from)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = from; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x == y)
            continue;
        const char16_t fx = folded(x);
        const char16_t fy = folded(y);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

int compareWithoutCase(QStringView a, QStringView b)
{
    return compareWithoutCaseFrom(a, b, 0);
}

quint64 NameTable::keyOf(QStringView name)
{
    // The first eight case-folded characters, one byte each, in the order compareWithoutCase
    // gives them: those beyond ASCII all count as 0xFF, and from the first of them on the key
    // tells nothing more, so that names the key cannot tell apart are compared in full.
    quint64 key = 0;
    bool beyond = false;
    for (qsizetype i = 0; i < 8; ++i) {
        quint64 byte = 0;
        if (beyond) {
            byte = 0xFF;
        } else if (i < name.size()) {
            const char16_t unit = folded(name[i].unicode());
            beyond = unit >= 0x80;
            byte = beyond ? 0xFF : unit;
        }
        key = (key << 8) | byte;
    }
    return key;
}

void NameTable::append(QStringView name)
{
    m_spans.push_back({quint32(m_chars.size()), quint32(name.size()), keyOf(name)});
    m_chars.insert(m_chars.end(), name.utf16(), name.utf16() + name.size());
}

void NameTable::sort()
{
    const auto less = [this](const Span& a, const Span& b) {
        if (a.key != b.key)
            return a.key < b.key;
        // Equal keys without a character beyond ASCII in them: the first eight characters,
        // or all of two shorter names, are the same but for case.
        const qsizetype from = (a.key & 0xFF) == 0xFF ? 0 : 8;
        return compareWithoutCaseFrom(QStringView(m_chars.data() + a.start, a.length),
                                      QStringView(m_chars.data() + b.start, b.length), from)
             < 0;
    };
    const auto at = [this](size_t index) { return m_spans.begin() + qsizetype(index); };
    // Large tables are sorted in slices on several threads, then merged pairwise.
    constexpr size_t slice = 65536;
    std::vector<size_t> bounds; // slice i is [bounds[i], bounds[i + 1])
    for (size_t from = 0; from < m_spans.size(); from += slice)
        bounds.push_back(from);
    bounds.push_back(m_spans.size());
    if (bounds.size() <= 2) {
        std::sort(m_spans.begin(), m_spans.end(), less);
    } else {
        std::vector<size_t> firsts(bounds.begin(), bounds.end() - 1);
        forEachInParallel(firsts.size(), [&](size_t i) {
            std::sort(at(firsts[i]), at(std::min(firsts[i] + slice, m_spans.size())), less);
        });
        while (bounds.size() > 2) {
            std::vector<std::array<size_t, 3>> pairs;
            std::vector<size_t> merged;
            for (size_t i = 0; i + 2 < bounds.size(); i += 2) {
                pairs.push_back({bounds[i], bounds[i + 1], bounds[i + 2]});
                merged.push_back(bounds[i]);
            }
            if (bounds.size() % 2 == 0)
                merged.push_back(bounds[bounds.size() - 2]); // an odd slice out waits for the next round
            merged.push_back(m_spans.size());
            forEachInParallel(pairs.size(), [&](size_t i) {
                std::inplace_merge(at(pairs[i][0]), at(pairs[i][1]), at(pairs[i][2]), less);
            });
            bounds = std::move(merged);
        }
    }
    m_chars.shrink_to_fit();
    m_spans.shrink_to_fit();
}

qsizetype NameTable::lowerBound(QStringView name) const
{
    qsizetype low = 0;
    qsizetype high = size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (compareWithoutCase(at(middle), name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

bool NameTable::contains(QStringView name) const
{
    const qsizetype row = lowerBound(name);
    return row < size() && at(row) == name;
}

void NameTable::insert(qsizetype row, QStringView name)
{
    const Span span{quint32(m_chars.size()), quint32(name.size()), keyOf(name)};
    m_chars.insert(m_chars.end(), name.utf16(), name.utf16() + name.size());
    m_spans.insert(m_spans.begin() + row, span);
}

void NameTable::removeAt(qsizetype row)
{
    m_unusedChars += m_spans[size_t(row)].length;
    m_spans.erase(m_spans.begin() + row);
    if (m_unusedChars > 4096 && m_unusedChars > m_chars.size() / 2)
        compact();
}

void NameTable::compact()
{
    std::vector<char16_t> chars;
    chars.reserve(m_chars.size() - m_unusedChars);
    for (Span& span : m_spans) {
        const quint32 start = quint32(chars.size());
        chars.insert(chars.end(), m_chars.begin() + span.start, m_chars.begin() + span.start + span.length);
        span.start = start;
    }
    m_chars = std::move(chars);
    m_unusedChars = 0;
}

QStringList sortedWithoutCase(const QStringList& names)
{
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return compareWithoutCase(a, b) < 0; });
    return sorted;
}

} // namespace folders
