// A small software rasteriser for model pictures: orthographic views, a depth buffer, the
// renderer's culling (counter-clockwise triangles on screen are dropped), and the game's light
// (direction (1, -2, 1), white diffuse, ambient 0.3) on the models' materials, textures modulated
// (nearest texel, wrapping), emissive and additive materials as the renderer blends them.
#pragma once
#include "dg_image.h"
#include <string>
#include <vector>

class sr_Model;

namespace dg {

struct View { float dir[3]; float up[3]; };

// A view of a part of the world: centre of the picture in view coordinates and pixels per unit.
class Canvas {
public:
    Canvas(Image& img, const View& view, float centreX, float centreY, float pixelsPerUnit);
    // Draws the model turned by yaw (degrees, about y) and roll (about z), then moved by (x, y, z).
    void Draw(sr_Model& m, float x = 0, float y = 0, float z = 0, float yawDeg = 0, float rollDeg = 0, float alpha = 1);
    // The view-plane extent of a model, for fitting.
    static void Extent(sr_Model& m, const View& view, float& minX, float& maxX, float& minY, float& maxY);
private:
    Image& img_;
    float fwd_[3], right_[3], up_[3];
    float cx_, cy_, scale_;
    std::vector<float> depth_;
};

// Draws the model alone, fitted to the image with a margin.
void RenderModel(sr_Model& m, const View& view, Image& img, int margin);

} // namespace dg
