// The built-in animation: an aurora over mountains and a still lake, as RGB frames.
#pragma once

#include <vector>

#include "resources/generator/quantize.h"

namespace gen {

constexpr int kSceneWidth = 480;
constexpr int kSceneHeight = 270;
constexpr int kSceneFrames = 21;

// Frame `frame` (0-based) of the loop, top row first. Every moving term turns a whole
// number of times over the loop, so the frame after the last is frame 0 again. Parts of
// the picture that do not move come out bit-identical in every frame.
std::vector<Rgb8> RenderAuroraFrame(int frame);

}  // namespace gen
