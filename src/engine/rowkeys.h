#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArrayView>
#include <QList>
#include <QStringView>
#include <QVariant>

// The row keys of one run, held compactly: every key lives in a shared byte arena (no object per key), so a
// million keys cost little more than their characters. A key is the list of its values' text forms, each
// part ended by a byte that no text form contains, so two keys are equal exactly when every part is equal.
// A null value and the empty text give the same (empty) part. Not shared between threads.
class RowKeys
{
public:
    RowKeys() = default;
    RowKeys(RowKeys&&) noexcept = default;
    RowKeys& operator=(RowKeys&&) noexcept = default;

    // Room for this many keys, so the index does not grow in steps.
    void reserve(qsizetype keys);

    // Builds one key from its values: beginKey, one appendValue per chosen column, endKey.
    void beginKey();
    void appendValue(const QVariant& value);
    // A value handed over as its bytes (a text in the database's encoding); equal bytes, equal parts.
    void appendBytes(QByteArrayView bytes);
    void endKey();
    // A whole key at once.
    void appendKey(const QVariantList& values);

    qsizetype size() const { return qsizetype(m_starts.size()); }
    bool isEmpty() const { return m_starts.empty(); }
    // The encoded key at index i (0-based), for hashing and comparing.
    QByteArrayView key(qsizetype i) const { return {m_starts[size_t(i)], qsizetype(m_lengths[size_t(i)])}; }

    // The text form of a value, as one key part: text unchanged (no trimming, case kept), null as empty,
    // integers in decimal, floating-point numbers in the shortest form that reads back as the same number,
    // bytes in hexadecimal, dates and times in ISO form. Appended encoded (UTF-16 code unit by code unit,
    // one to three bytes each), so it never holds the part separator.
    static void appendTextForm(std::string& out, const QVariant& value);

private:
    void store();

    static constexpr size_t kBlockSize = size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed = kBlockSize;
    std::vector<const char*> m_starts;
    std::vector<quint32> m_lengths;
    std::string m_current;
};

// The hash the finder files keys under; replaceable so that tests can force collisions.
using RowKeyHash = size_t (*)(QByteArrayView key);
size_t DefaultRowKeyHash(QByteArrayView key);

// The 1-based positions of the keys that equal an earlier key, last position first; the first key of each
// group of equal keys is never listed. One pass with a hash table (linear time); keys that hash alike are
// compared in full, so a collision never makes two different keys equal. yield, when given, is called
// every few thousand keys.
QList<int> FindDuplicateRows(const RowKeys& keys, const std::function<void()>& yield = {},
                             RowKeyHash hash = DefaultRowKeyHash);
