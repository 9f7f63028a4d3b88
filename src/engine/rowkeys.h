#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVariant>

#include "db/keyrule.h"
#include "db/storedvalue.h"
#include "engine/canonicalnumber.h"
#include "engine/duplicatefinder.h"

// A text as the rule compares it: without its blanks at either end (trim), and case folded (ignoreCase; a
// text that is not valid UTF-8 has only its ASCII letters folded). The bytes unchanged when the rule
// changes no text.
QByteArray TextForMatching(QByteArrayView text, const KeyRule& rule);

// The row keys of one run, held compactly: every key lives in a shared byte arena (no object per key), so a
// million keys cost little more than their bytes. A key is the list of its values' parts, each ended by a
// byte that no part contains, so two keys are equal exactly when every part is equal. A part follows the
// key equality rule: null and the empty text give the same (empty) part; a text is its bytes; a number of
// any kind is its canonical text (CanonicalNumber), so equal numbers, and a number and its canonical text,
// give equal parts; a blob is its bytes behind a mark no text part holds; any other value is its database
// text form. Not shared between threads.
class RowKeys
{
public:
    RowKeys();
    ~RowKeys();
    RowKeys(RowKeys&&) noexcept;
    RowKeys& operator=(RowKeys&&) noexcept;

    // From here on, a part of more than three bytes that a column gave before is written as a three-byte code
    // of that column (the first 4,096 such parts of each column get one): keys that repeat a city or a
    // status take fewer bytes, and two keys stay equal exactly when their values are. columns: those (by
    // their place in the key) whose parts are shared; every column where it is empty.
    void shareParts(std::vector<bool> columns = {});

    // The rule for the keys built from here on (see KeyRule).
    void setRule(const KeyRule& rule) { m_rule = rule; }

    // Room for this many keys, so the index does not grow in steps.
    void reserve(qsizetype keys);

    // Builds one key from its values: beginKey, one append per chosen column, endKey.
    void beginKey();
    void appendStored(const StoredValue& value);
    // A value as Qt gives it (see StoredValueOf).
    void appendValue(const QVariant& value);
    // A text given as its bytes.
    void appendBytes(QByteArrayView bytes);
    void endKey();
    // The key built since beginKey, without keeping it (endKey keeps it); valid until the next beginKey.
    QByteArrayView currentKey() const { return {m_current.data(), qsizetype(m_current.size())}; }
    // A whole key at once.
    void appendKey(const QVariantList& values);

    qsizetype size() const { return qsizetype(m_starts.size()); }
    bool isEmpty() const { return m_starts.empty(); }
    // The encoded key at index i (0-based), for hashing and comparing.
    QByteArrayView key(qsizetype i) const { return {m_starts[size_t(i)], qsizetype(m_lengths[size_t(i)])}; }

private:
    class PartDictionary;
    void appendStoredPart(const StoredValue& value);
    void sharePart(size_t start);
    void appendPart(QByteArrayView bytes);
    void appendText(QByteArrayView bytes);
    void appendReal(double value);
    void store();

    static constexpr size_t kBlockSize = size_t(1) << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed = kBlockSize;
    std::vector<const char*> m_starts;
    std::vector<quint32> m_lengths;
    std::string m_current;
    KeyRule m_rule;
    struct RealForm
    {
        quint64 bits;
        quint8 length; // 0: nothing kept here yet
        char text[31];
    };
    static constexpr size_t kRealForms = 4096;
    std::unique_ptr<RealForm[]> m_realForms;
    std::unique_ptr<std::vector<PartDictionary>> m_dictionaries; // by column, where parts are shared
    std::vector<bool> m_sharedColumns;                           // empty: all
    size_t m_part = 0;                                           // the column of the part being appended
};

// The 1-based positions of the keys that equal an earlier key, last position first; the first key of each
// group of equal keys is never listed. One pass with a DuplicateFinder (linear time). yield, when given, is
// called every few thousand keys.
QList<int> FindDuplicateRows(const RowKeys& keys, const std::function<void()>& yield = {},
                             RowKeyHash hash = DefaultRowKeyHash);
