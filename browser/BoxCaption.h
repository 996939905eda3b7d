#pragma once

#include <QCoreApplication>
#include <QString>

namespace browser {

/// The caption of the browser's own boxes: the program's name as the
/// application declares it ("OrvelBase"), not the file name the error boxes
/// of the main window carry.
inline QString pageCaption()
{
    return QCoreApplication::applicationName();
}

} // namespace browser
