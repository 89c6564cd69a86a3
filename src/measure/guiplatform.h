#pragma once

#include <QString>

// The report velumet-measure writes for a practice system is painted with
// Qt Gui, which wants a platform even when nothing is shown, and comes
// from a plugin that makes the application.
namespace guiplatform {

// Before the application is made: a platform that needs no screen, where
// the system's own would need one.
void prepareWithoutScreen();

// The folder of the running program, where its report plugin lies: asked
// before there is an application to tell it.
QString programFolder();

} // namespace guiplatform
