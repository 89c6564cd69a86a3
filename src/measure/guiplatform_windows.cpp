#include "measure/guiplatform.h"

#include <QFileInfo>

#include <windows.h>

#include <vector>

namespace guiplatform {

// Windows' own platform needs no visible desktop, and it is the one
// installed beside the programs.
void prepareWithoutScreen() {}

QString programFolder()
{
    // The name is cut short, without an error, when the buffer is too small.
    std::vector<wchar_t> name(MAX_PATH);
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()))) == name.size())
        name.resize(name.size() * 2);
    return QFileInfo(QString::fromWCharArray(name.data(), int(length))).absolutePath();
}

} // namespace guiplatform
