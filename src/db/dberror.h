#pragma once

#include "core/describederror.h"

// A failed database action. Its description is the driver's own text, or our sentence where we fail before
// the driver is asked.
class DbError : public DescribedError
{
public:
    using DescribedError::DescribedError;
};
