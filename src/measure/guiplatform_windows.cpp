#include "measure/guiplatform.h"

namespace guiplatform {

// Windows' own platform needs no visible desktop, and it is the one
// installed beside the programs.
void prepareWithoutScreen() {}

} // namespace guiplatform
