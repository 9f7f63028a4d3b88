#include "engine/foldingcheck.h"

#include "engine/rowkeys.h"

namespace {

// Between two code points of a sample: no blank, no letter, not the escape of the expression's marks.
constexpr char16_t kSeparator = u'|';
// Every blank that trimming takes off, at both ends of a sample.
const QString kLeadingBlanks = QStringLiteral(" \t\n\v\f\r");
const QString kTrailingBlanks = QStringLiteral("\r\f\v\n\t ");
// Oracle's string literals hold at most 4000 bytes; lower case may make a text a little longer.
constexpr qsizetype kMostSampleBytes = 3000;

QString textOf(char32_t codePoint)
{
    return QString::fromUcs4(&codePoint, 1);
}

QString folded(const QString& text, const KeyRule& rule)
{
    return QString::fromUtf8(TextForMatching(text.toUtf8(), rule));
}

} // namespace

const QList<char32_t>& FoldingCheck::casedCodePoints()
{
    static const QList<char32_t> codePoints = [] {
        QList<char32_t> found;
        for (char32_t c = 0; c <= 0x10FFFF; ++c) {
            const QChar::Category category = QChar::category(c);
            if (category == QChar::Other_NotAssigned || category == QChar::Other_PrivateUse ||
                category == QChar::Other_Surrogate)
                continue;
            // As strings: a code point whose lower or upper case is more than one (İ, ß) changes too.
            const QString text = textOf(c);
            if (text.toCaseFolded() != text || text.toLower() != text || text.toUpper() != text)
                found.append(c);
        }
        return found;
    }();
    return codePoints;
}

FoldingCheck::FoldingCheck(const KeyRule& rule) : m_rule(rule)
{
    // Without case folding only blanks are trimmed: one sample of letters that must stay as they are.
    const QList<char32_t> plain{U'A', U'z'};
    const QList<char32_t>& all = rule.ignoreCase ? casedCodePoints() : plain;
    for (qsizetype i = 0; i < all.size();) {
        QString sample = kLeadingBlanks;
        QList<char32_t> codePoints;
        qsizetype bytes = sample.size() + kTrailingBlanks.size() + 1;
        for (; i < all.size() && bytes < kMostSampleBytes; ++i) {
            const QString text = textOf(all[i]);
            sample += kSeparator + text;
            bytes += 1 + text.toUtf8().size();
            codePoints.append(all[i]);
        }
        m_samples << sample + kSeparator + kTrailingBlanks;
        m_codePoints << codePoints;
    }
}

bool FoldingCheck::judge(const QStringList& answers)
{
    m_exceptions.clear();
    m_why.clear();
    if (answers.size() != m_samples.size()) {
        m_why = QStringLiteral("the database gave %1 texts for %2").arg(answers.size()).arg(m_samples.size());
        return false;
    }
    for (qsizetype s = 0; s < m_samples.size(); ++s) {
        const QString expected = folded(m_samples[s], m_rule);
        if (answers[s] == expected)
            continue;
        const QStringList want = expected.split(kSeparator);
        const QStringList got = answers[s].split(kSeparator);
        if (got.size() != want.size() || got.constFirst() != want.constFirst() || got.constLast() != want.constLast()) {
            m_why = QStringLiteral("the database trims or folds texts otherwise than Verallion");
            m_exceptions.clear();
            return false;
        }
        const QList<char32_t>& codePoints = m_codePoints[s];
        for (qsizetype i = 1; i + 1 < want.size(); ++i) {
            if (got[i] != want[i])
                m_exceptions.append({codePoints[i - 1], want[i]});
        }
    }
    if (m_exceptions.size() > SqlDialect::kMostFoldingExceptions) {
        m_why = QStringLiteral("the database folds the case of %1 letters otherwise than Verallion")
                    .arg(m_exceptions.size());
        m_exceptions.clear();
        return false;
    }
    return true;
}
