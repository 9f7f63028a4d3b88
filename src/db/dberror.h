#pragma once

#include <stdexcept>

#include <QString>

// A failed database action. what() carries the description the user sees: the driver's own text, or our
// sentence where we fail before the driver is asked.
class DbError : public std::runtime_error
{
public:
    explicit DbError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description)
    {}
    QString description() const { return m_description; }

private:
    QString m_description;
};
