/*
 * Steers the demo ship one tick at a time by searching. Choose holds shot, then Gather puts every
 * colliding enemy and enemy shot into a fixed threat table with its position, per-tick velocity
 * and oriented box. Aim picks a target point below the most attractive enemy. Every move, held for
 * several lengths of time, is then simulated over 24 ticks, and each path is scored by its first
 * predicted collision (FirstContact), its distance from the target and its clearance. Gather must
 * run before FirstContact each tick, and lastSeen_ carries enemy positions from one tick to the
 * next.
 */
#include "demo_pilot.h"

#include <cmath>

#include "CObject_Base.h"
#include "CObject_Boss.h"
#include "CObject_EnemyBullet.h"
#include "CObject_MidBoss.h"
#include "CObject_Player.h"
#include "CObject_World.h"
#include "CScene_Play.h"
#include "sr_CollisionShape.h"

namespace demo {

namespace {

constexpr int kHorizon = 24;          // ticks looked ahead
constexpr float kShipHalf = 0.25f;    // the ship's box, the larger of the two it has
constexpr float kMargin = 0.22f;      // kept clear around it
// Step keeps the ship within x −14..14 and z −9.4..9.1.
constexpr float kFieldX = 14, kFieldTop = 9.1f, kFieldBottom = -9.4f;

// The moves a player can make in one tick: 8 directions and standing still, at full speed or
// slowed (as the player's update moves the ship).
struct Move {
    int dx, dz;     // -1, 0, 1: left/right, down/up
    bool slow;
};

void Step(float& x, float& z, const Move& m)
{
    // A tick moves 0.25 per axis. The edge test runs before any scaling, so an axis that would
    // cross the edge pins the ship to it and loses that axis's motion.
    float dx = m.dx * 0.25f, dz = m.dz * 0.25f;
    if (x + dx > kFieldX) { x = kFieldX; dx = 0; }
    else if (x + dx < -kFieldX) { x = -kFieldX; dx = 0; }
    if (z + dz > kFieldTop) { z = kFieldTop; dz = 0; }
    else if (z + dz < kFieldBottom) { z = kFieldBottom; dz = 0; }
    // Diagonal moves scale both axes by 1/√2 so the step stays 0.25 long; slowing then halves it,
    // so a slowed diagonal moves about 0.088 per axis.
    if (dx * dz != 0) {
        dx *= 0.707107f;
        dz *= 0.707107f;
    }
    if (m.slow) {
        dx *= 0.5f;
        dz *= 0.5f;
    }
    x += dx;
    z += dz;
}

// A box of the object's shape list, in the object's frame: its half extents across (x) and along
// (z) its heading, and whether it reaches the ship's height.
bool BoxOf(const CObject_Base* o, float y, float& across, float& along)
{
    // Only box shapes count. A box is used when its vertical span, offset by the object's height
    // y, overlaps the ship's band of ±0.47 around 0. Used boxes are merged by their largest
    // absolute extents into one box centred on the object. False when no box qualifies; Gather
    // then skips the object.
    across = along = 0;
    bool any = false;
    for (sr_CollisionShape* s = o->shapes; s; s = s->GetNext()) {
        if (s->GetShapeType() != sr_CollisionShape::TYPE_BOX) continue;
        auto* b = static_cast<sr_CollisionBox*>(s);
        if (y + b->Minimum.y > kShipHalf + kMargin || y + b->Maximum.y < -kShipHalf - kMargin) continue;
        across = std::fmax(across, std::fmax(std::fabs(b->Minimum.x), std::fabs(b->Maximum.x)));
        along = std::fmax(along, std::fmax(std::fabs(b->Minimum.z), std::fabs(b->Maximum.z)));
        any = true;
    }
    return any;
}

}  // namespace

void Pilot::Gather(CScene_Play* scene)
{
    count_ = 0;
    // seen collects this tick's enemy positions and replaces lastSeen_ at the end, so objects that
    // have left the world drop out.
    std::map<const CObject_Base*, sr_Vector> seen;
    if (!scene->world) return;
    for (sr_List* n = scene->world->GetNext(); n; n = n->GetNext()) {
        auto* o = static_cast<CObject_Base*>(n);
        const int kind = o->GetKind();
        if (kind != OBJKIND_ENEMY && kind != OBJKIND_ENEMYSHOT) continue;
        if (!o->HasCollision()) continue;
        float across, along;
        if (!BoxOf(o, o->position.y, across, along)) continue;
        float vx = 0, vz = 0;
        // Shots carry a velocity that is read directly; the four bullet types are tried in turn.
        if (auto* b = dynamic_cast<CObject_Bullet*>(o)) { vx = b->velocity.x; vz = b->velocity.z; }
        else if (auto* g = dynamic_cast<CObject_BigBullet*>(o)) { vx = g->velocity.x; vz = g->velocity.z; }
        else if (auto* l = dynamic_cast<CObject_Laser*>(o)) { vx = l->velocity.x; vz = l->velocity.z; }
        else if (auto* m = dynamic_cast<CObject_Missile*>(o)) { vx = m->velocity.x; vz = m->velocity.z; }
        else {
            // Enemies move by their own rules: take the last tick's step.
            auto last = lastSeen_.find(o);
            if (last != lastSeen_.end()) {
                vx = o->position.x - last->second.x;
                vz = o->position.z - last->second.z;
                // A step longer than 1 unit in one tick is taken as a jump rather than motion and
                // gives zero velocity.
                if (std::fabs(vx) > 1 || std::fabs(vz) > 1) vx = vz = 0;
            }
            seen[o] = o->position;
        }
        // Once the table is full the remaining objects are not considered, although an enemy
        // reaching this line has already been recorded in seen.
        if (count_ == static_cast<int>(sizeof threats_ / sizeof threats_[0])) break;
        Threat& t = threats_[count_++];
        t.x = o->position.x;
        t.z = o->position.z;
        t.vx = vx;
        t.vz = vz;
        // The box's z axis is the object's heading, (sin yaw, cos yaw) up to its sign.
        t.ux = std::sin(o->rotation.y);
        t.uz = std::cos(o->rotation.y);
        t.along = along;
        t.across = across;
        // reach is the box's half diagonal, the radius FirstContact uses for a quick distance
        // rejection.
        t.reach = std::sqrt(along * along + across * across);
    }
    lastSeen_.swap(seen);
}

int Pilot::FirstContact(const float* px, const float* pz, int horizon, float& gap) const
{
    const float ship = kShipHalf + kMargin;
    // ship is 0.25 + 0.22 = 0.47, and shipReach ≈ 0.665 is the half diagonal of the ship's square.
    const float shipReach = ship * 1.4143f;
    gap = 10;
    // Each threat is moved on linearly t ticks and compared with path point t, so px and pz need
    // horizon + 1 entries. gap, starting at 10, ends as the smallest clearance seen in the first 8
    // ticks.
    for (int t = 1; t <= horizon; ++t) {
        for (int i = 0; i < count_; ++i) {
            const Threat& h = threats_[i];
            const float dx = h.x + h.vx * t - px[t];
            const float dz = h.z + h.vz * t - pz[t];
            const float far = std::sqrt(dx * dx + dz * dz) - h.reach - shipReach;
            // When the circles around the two boxes are more than 1 unit apart the boxes cannot
            // touch, and only the clearance is noted.
            if (far > 1.0f) {
                if (t <= 8 && far < gap) gap = far;
                continue;
            }
            // Separating axes of the two rectangles: the ship's x and z, the box's two axes.
            const float ax = std::fabs(h.ux), az = std::fabs(h.uz);
            float sep = std::fabs(dx) - (ship + h.along * ax + h.across * az);
            sep = std::fmax(sep, std::fabs(dz) - (ship + h.along * az + h.across * ax));
            const float da = dx * h.ux + dz * h.uz, dc = dx * h.uz - dz * h.ux;
            sep = std::fmax(sep, std::fabs(da) - (h.along + ship * (ax + az)));
            sep = std::fmax(sep, std::fabs(dc) - (h.across + ship * (ax + az)));
            if (sep <= 0) return t;
            if (t <= 8 && sep < gap) gap = sep;
        }
    }
    // horizon + 1 means no contact within the horizon.
    return horizon + 1;
}

void Pilot::Aim(CScene_Play* scene, float& x, float& z) const
{
    const CObject_Player* p = CObject_Base::s_pPlayer;
    // With no enemy qualifying, the target is the ship's current x at z = −6.
    x = p ? p->position.x : 0;
    z = -6;
    if (!scene->world) return;
    float best = 1e9f;
    for (sr_List* n = scene->world->GetNext(); n; n = n->GetNext()) {
        auto* o = static_cast<CObject_Base*>(n);
        if (o->GetKind() != OBJKIND_ENEMY || !o->HasCollision() || o->life <= 0) continue;
        if (dynamic_cast<CObject_Missile*>(o)) continue;
        // Only living, colliding enemies that are not missiles and lie within x ±13.5 and z
        // −8..10.5 are candidates.
        if (std::fabs(o->position.x) > 13.5f || o->position.z > 10.5f || o->position.z < -8) continue;
        // The score is the x distance plus 0.3 × the distance from z = 2. It is measured from x,
        // which starts at the ship's x and then follows the current best. The two listed types get
        // 100 subtracted, so they win when present.
        float d = std::fabs(o->position.x - x) + 0.3f * std::fabs(o->position.z - 2);
        if (dynamic_cast<CObject_Boss_01*>(o) || dynamic_cast<CObject_Enemy_y01*>(o)) d -= 100;
        if (d < best) {
            best = d;
            // The target lies 5 below the enemy, but no higher than −6 and no lower than −8.5: an
            // enemy at z 4 gives −6, one at −2 gives −7 and one at −5 gives −8.5.
            z = std::fmin(-6.0f, o->position.z - 5);
            if (z < -8.5f) z = -8.5f;
            x = o->position.x;
        }
    }
}

void Pilot::Choose(CScene_Play* scene, int tick, unsigned char buttons[BUTTONS])
{
    // Every button is cleared and shot is pressed each tick, even when there is no player.
    for (int i = 0; i < BUTTONS; ++i) buttons[i] = 0;
    buttons[SHOT1] = 1;
    Gather(scene);
    const CObject_Player* p = CObject_Base::s_pPlayer;
    if (!p) return;
    // A homing volley now and then, when grazing has charged the gauge.
    if (p->charge >= 40 && tick % 60 == 0) buttons[SHOT2] = 1;

    float wantX, wantZ;
    Aim(scene, wantX, wantZ);

    static const Move moves[] = {
        {0, 0, false}, {-1, 0, false}, {1, 0, false}, {0, 1, false}, {0, -1, false},
        {-1, 1, false}, {1, 1, false}, {-1, -1, false}, {1, -1, false},
        {-1, 0, true}, {1, 0, true}, {0, 1, true}, {0, -1, true},
        {-1, 1, true}, {1, 1, true}, {-1, -1, true}, {1, -1, true},
    };
    // Each move held for a few ticks, then the ship stands; or held all the way.
    static const int holds[] = {1, 4, 10, kHorizon};
    // There are 17 moves and 4 hold lengths, and standing still is only tried for the whole
    // horizon, so 16 × 4 + 1 = 65 paths are scored. Each path holds its move for hold ticks and
    // then stands.
    int bestMove = 0;
    float bestCost = 1e30f;
    float px[kHorizon + 1], pz[kHorizon + 1];
    for (int m = 0; m < static_cast<int>(sizeof moves / sizeof moves[0]); ++m) {
        for (int hold : holds) {
            if (moves[m].dx == 0 && moves[m].dz == 0 && hold != kHorizon) continue;
            float x = p->position.x, z = p->position.z;
            px[0] = x;
            pz[0] = z;
            for (int t = 1; t <= kHorizon; ++t) {
                if (t <= hold) Step(x, z, moves[m]);
                px[t] = x;
                pz[t] = z;
            }
            float gap;
            const int contact = FirstContact(px, pz, kHorizon, gap);
            float cost = 0;
            // A contact at tick c adds 1000 × (25 − c), far more than the distance terms, so
            // earlier hits cost more. The other terms are the distance of the final point from the
            // target (z at half weight), half the x distance at tick 4, 8 per unit that the
            // clearance falls below 0.6, and a little extra for slowed moves.
            if (contact <= kHorizon) cost += 1000.0f * (kHorizon + 1 - contact);
            cost += std::fabs(px[kHorizon] - wantX) + 0.5f * std::fabs(pz[kHorizon] - wantZ);
            cost += std::fabs(px[4] - wantX) * 0.5f;
            if (gap < 0.6f) cost += (0.6f - gap) * 8;
            if (moves[m].slow) cost += 0.05f;
            // Strict < keeps the first of equal costs, so list order breaks ties. Only the move is
            // kept, whatever its hold; the search runs again next tick.
            if (cost < bestCost) {
                bestCost = cost;
                bestMove = m;
            }
        }
    }
    const Move& m = moves[bestMove];
    if (m.dx < 0) buttons[LEFT] = 1;
    if (m.dx > 0) buttons[RIGHT] = 1;
    if (m.dz > 0) buttons[UP] = 1;
    if (m.dz < 0) buttons[DOWN] = 1;
    if (m.slow) buttons[SLOW] = 1;
}

}  // namespace demo
