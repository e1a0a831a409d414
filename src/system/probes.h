#pragma once

#include <functional>
#include <string>

namespace veilscript {

// What only a window can see; the command-line tool has none and reports zeros.
struct DisplayState {
    int width = 0;
    int height = 0;
    int refreshRate = 0;
    int bitsPerPixel = 0;
    int cursorX = 0;
    int cursorY = 0;
};
void SetDisplayProbe(std::function<DisplayState()> probe);

// Full path of the running executable (UTF-8).
std::string ProgramPath();

}  // namespace veilscript
