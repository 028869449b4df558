#pragma once

#include <QStringList>
#include <QStringView>

#include <vector>

namespace folders {

// Orders names as the lists show them: without regard to case, and names that differ only
// in case in a fixed order among themselves. Negative, zero or positive.
int compareWithoutCase(QStringView a, QStringView b);

// The names of one folder, sorted by compareWithoutCase, kept compact: all characters in
// one buffer and 16 bytes per name beside them (where its characters are, and the first
// eight case-folded, which decide most comparisons without looking further), so a million
// names take some tens of megabytes rather than a QString each.
class NameTable final
{
public:
    qsizetype size() const { return qsizetype(m_spans.size()); }
    QStringView at(qsizetype row) const
    {
        const Span span = m_spans[size_t(row)];
        return QStringView(m_chars.data() + span.start, span.length);
    }

    // Filling: add names in any order, then sort once.
    void append(QStringView name);
    void sort();

    // On a sorted table: where `name` is or would go, and whether it is there.
    qsizetype lowerBound(QStringView name) const;
    bool contains(QStringView name) const;
    // Inserts `name` in its place, or removes the one at `row`.
    void insert(qsizetype row, QStringView name);
    void removeAt(qsizetype row);

private:
    struct Span
    {
        quint32 start;
        quint32 length;
        quint64 key;
    };
    static quint64 keyOf(QStringView name);
    void compact();

    std::vector<char16_t> m_chars;
    std::vector<Span> m_spans;
    size_t m_unusedChars = 0; // left behind by removed names
};

// `names` in the order the lists show them: without regard to case, and names that differ
// only in case in a fixed order among themselves.
QStringList sortedWithoutCase(const QStringList& names);

} // namespace folders
