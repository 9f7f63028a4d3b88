#pragma once

#include <stdexcept>

#include <QString>

// A failure that carries the sentence the user sees; what() holds the same text. The error trap reports
// its description as it stands.
class DescribedError : public std::runtime_error
{
public:
    explicit DescribedError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {}
    QString description() const { return m_description; }

private:
    QString m_description;
};
