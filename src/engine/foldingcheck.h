#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "db/keyrule.h"
#include "db/sqldialect.h"

// Whether a database's text expression (SqlDialect::matchedText) trims and folds texts as the client does
// (TextForMatching): asked in one query about every code point that case folding, lower or upper case
// changes, not a sample. Where the expression folds some of them otherwise, those become exceptions that
// the expression maps itself, so the server plan still compares texts exactly as the client. Used on one
// thread.
class FoldingCheck
{
public:
    explicit FoldingCheck(const KeyRule& rule);

    // The texts to ask the expression about, in one query, each short enough for any engine's string
    // literal: blanks, the code points one by one between separators, blanks.
    const QStringList& samples() const { return m_samples; }
    // Takes the expression's answers, one per sample in order. True where the expression gives the client's
    // texts once exceptions() are mapped; false where no mapping mends it (blanks trimmed otherwise, an
    // answer that does not come back in its pieces, more code points to map than an expression takes): why()
    // says what differed, and there are no exceptions.
    bool judge(const QStringList& answers);
    const FoldingExceptions& exceptions() const { return m_exceptions; }
    QString why() const { return m_why; }

    // Every code point that case folding, lower or upper case changes (as Qt gives them), in order.
    static const QList<char32_t>& casedCodePoints();

private:
    KeyRule m_rule;
    QStringList m_samples;
    QList<QList<char32_t>> m_codePoints; // of each sample, in its order
    FoldingExceptions m_exceptions;
    QString m_why;
};
