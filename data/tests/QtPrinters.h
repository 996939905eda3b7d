#pragma once

// Readable failure output for Qt texts. Every test file of the folder
// includes this, so that all of them print texts the same way.

#include <QString>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
