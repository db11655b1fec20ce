// The texture generators, grouped by where the game uses them.
#pragma once
#include "dg_image.h"
#include "dg_util.h"
#include <string>

namespace dg {
bool Save(const std::string& root, const std::string& winPath, Image img, float keyThreshold = -1);
bool MakeSprites(const std::string& root);   // bullets, effects, HUD, font, shield
bool MakeScreens(const std::string& root);   // title, ranking, continue, replay, captions, ending
bool MakeMaps(const std::string& root);      // ground tiles, clouds, sky, stars, earth
// Shared palette of the art direction.
namespace pal {
inline const Color kCyan{0.35f, 0.9f, 1.0f};
inline const Color kIce{0.8f, 0.97f, 1.0f};
inline const Color kAmber{1.0f, 0.62f, 0.18f};
inline const Color kMagenta{1.0f, 0.3f, 0.75f};
inline const Color kRed{1.0f, 0.25f, 0.2f};
inline const Color kNavy{0.04f, 0.07f, 0.14f};
inline const Color kWhite{1, 1, 1};
} // namespace pal
} // namespace dg
