#pragma once

// How the window and the page show a long text. Both read these, the page through its build
// (web/page/display_limits.mjs reads the lines below), so each line keeps the form
// "inline constexpr int kName = decimal;".
namespace veilscript::display {

// A code longer than this, one run of symbols without blanks or breaks, is shown in
// paragraphs of whole visual lines, this many lines each.
inline constexpr int kLongestSingleParagraphCode = 8192;
inline constexpr int kVisualLinesPerParagraph = 64;
// Longer runs without a break opportunity switch the box to wrapping anywhere.
inline constexpr int kLongestWordWrappedRun = 1024;

}  // namespace veilscript::display
