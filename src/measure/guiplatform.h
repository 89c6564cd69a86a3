#pragma once

// The report velumet-measure writes for a practice system is painted with
// Qt Gui, which wants a platform even when nothing is shown.
namespace guiplatform {

// Before the application is made: a platform that needs no screen, where
// the system's own would need one.
void prepareWithoutScreen();

} // namespace guiplatform
