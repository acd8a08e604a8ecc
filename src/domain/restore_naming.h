#pragma once

#include <QString>

#include <functional>

namespace tarnu {

// The name a restored item gets: its own name when free, else the name followed by
// "(恢复)", "(恢复2)", "(恢复3)" … — the first candidate that is not taken. Every
// service that restores named items (books, categories, note groups, plans) uses it.
class RestoreNaming
{
public:
    // The n-th candidate: n = 0 is the name itself.
    static QString candidate(const QString &name, int n);

    // Tries candidates until isTaken answers false. isTaken is one lookup per try; the
    // loop ends at the latest one try after the number of names there are to collide with.
    static QString resolve(const QString &name, const std::function<bool(const QString &)> &isTaken);
};

} // namespace tarnu
