#pragma once

namespace veilscript {

// The longest password a front end takes, in characters: the window's and the page's password
// box hold no more, and the tool refuses a longer one.
inline constexpr int kPasswordLimit = 8192;

}  // namespace veilscript
