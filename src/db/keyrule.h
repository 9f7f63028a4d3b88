#pragma once

// How texts and nulls are matched beyond the key equality rule; the defaults add nothing to it.
struct KeyRule
{
    bool ignoreCase = false;   // texts compared after Unicode case folding
    bool trim = false;         // blanks (spaces, tabs, line ends) at either end of a text ignored
    bool nullDistinct = false; // null and the empty text are two values
    bool changesTexts() const { return ignoreCase || trim; }
};
