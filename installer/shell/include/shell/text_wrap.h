// Line breaking of message texts as the system's word-break drawing does it: Latin words break
// at spaces, and a line may break between any two Chinese characters (or next to one). A word
// wider than the box is broken between its letters. CR LF, LF and CR end a line; empty lines
// are kept. No widget code: the caller supplies the text measure.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// Width of a piece of UTF-8 text in pixels.
using TextMeasure = std::function<double(std::string_view)>;

// Breaks UTF-8 text into lines no wider than width (a single character that is wider than the
// box still gets a line of its own). Spaces where a line was broken are dropped.
std::vector<std::string> WrapText(std::string_view utf8, double width, const TextMeasure& measure);

}  // namespace installer
