#include "cli/closestnames.h"

#include <algorithm>
#include <vector>

namespace {

// Edits between two names, in halves: a change of letter case costs 1, any other edit 2.
int distance(const QString& a, const QString& b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j) * 2;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i) * 2;
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const QChar x = a[i - 1];
            const QChar y = b[j - 1];
            const int change = x == y ? 0 : x.toCaseFolded() == y.toCaseFolded() ? 1 : 2;
            const int next = std::min({row[size_t(j)] + 2, row[size_t(j) - 1] + 2, diagonal + change});
            diagonal = row[size_t(j)];
            row[size_t(j)] = next;
        }
    }
    return row.back();
}

} // namespace

QStringList ClosestNames(const QString& name, const QStringList& candidates)
{
    struct Scored
    {
        int score;
        QString name;
    };
    std::vector<Scored> near;
    const QString folded = name.toCaseFolded();
    // About a third of the letters may be wrong, and at least two.
    const int allowed = std::max<int>(4, int(name.size()) * 2 / 3);
    for (const QString& candidate : candidates) {
        if (candidate == name)
            continue;
        const QString other = candidate.toCaseFolded();
        int score = distance(name, candidate);
        if (score > allowed && !folded.isEmpty() && (other.startsWith(folded) || other.contains(folded)))
            score = allowed; // the name is a part of it: likely meant, but after the near ones
        if (score <= allowed)
            near.push_back({score, candidate});
    }
    std::stable_sort(near.begin(), near.end(), [](const Scored& a, const Scored& b) { return a.score < b.score; });
    QStringList closest;
    for (size_t i = 0; i < near.size() && i < 3; ++i)
        closest << near[i].name;
    return closest;
}

QString DidYouMean(const QString& name, const QStringList& candidates)
{
    const QStringList closest = ClosestNames(name, candidates);
    if (closest.isEmpty())
        return {};
    QString list = closest.constLast();
    if (closest.size() > 1)
        list = closest.mid(0, closest.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + list;
    return QStringLiteral(" Did you mean %1?").arg(list);
}
