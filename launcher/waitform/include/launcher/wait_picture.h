// The please-wait window's picture, drawn by code: a pale blue gradient with a grey hard disk
// and a green downward arrow at the right.
#pragma once

#include <string>

namespace launcher {

constexpr int kWaitPictureWidth = 394;
constexpr int kWaitPictureHeight = 87;

// The picture as RGB bytes, row by row (kWaitPictureWidth * kWaitPictureHeight * 3).
const std::string& WaitPictureRgb();

// The window's visible region as an XBM bitmap of w x h pixels (rows padded to whole bytes,
// least significant bit first, 1 = visible): the rectangle w-1 x h-1 from the top left with
// corners cut by ellipses of cornerW x cornerH, as the system draws a round rectangle region.
std::string RoundRectRegionBits(int w, int h, int cornerW, int cornerH);

}  // namespace launcher
