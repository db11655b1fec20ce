// A small software rasteriser for the model sheets: orthographic views, a depth buffer, the
// renderer's culling (counter-clockwise triangles on screen are dropped), and the game's light
// (direction (1, -2, 1), white diffuse, ambient 0.3) on the models' materials, textures modulated.
#pragma once
#include "dg_image.h"
#include <string>

class sr_Model;

namespace dg {
struct View { float dir[3]; float up[3]; };
// Draws the model into img (which it clears), fitted to the image; the label goes underneath.
void RenderModel(sr_Model& m, const View& view, Image& img, int margin);
} // namespace dg
