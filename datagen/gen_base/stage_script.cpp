/*
 * Builds the stage 1 script text and the default settings record. The anonymous Script class
 * appends one line for each command the stage language uses: waits, enemy spawns, scene changes,
 * labels and register loops. StageScript drives it scene by scene and times the spawns with wait
 * counts in ticks. DefaultConfig fills a fixed 49-byte record.
 */
#include "stage_script.h"

#include <cstdio>
#include <string>
#include <vector>

namespace dg {
namespace {

class Script {
public:
    // Every line ends in CR LF, as the header requires for the whole script.
    void Line(const std::string& s) { text_ += s; text_ += "\r\n"; }
    void Comment(const std::string& s) { Line("; " + s); }
    void Label(const std::string& name) { Line(":" + name); }
    void Wait(int n) { Line("wait " + std::to_string(n)); }
    void Enemy(int type, double x, double z) {
        char buf[96];
        // Coordinates are written with one decimal place, and the trailing 0 is a fixed last
        // argument; snprintf truncates anything longer than the buffer.
        std::snprintf(buf, sizeof buf, "stg_addenemy %d, %.1f, %.1f, 0", type, x, z);
        Line(buf);
    }
    void EnemyRand(int type) { Line("stg_addenemyrand " + std::to_string(type) + ", 0"); }
    void NextScene() { Line("stg_nextscene"); }
    void WaitZero() { Line("stg_waitenemyzero"); }
    // A counted loop on a register: body runs n times.
    template <class F> void Repeat(int reg, int n, const std::string& label, F body) {
        // Emits a register reset, the label, the body, an increment and a jump back while the
        // register is below n. For n = 5 the body runs with the register at 0 to 4, so five times.
        // Because the test comes after the body, n = 0 still runs it once. Each call here passes a
        // distinct label.
        Line("reg" + std::to_string(reg) + " = 0");
        Label(label);
        body();
        Line("reg" + std::to_string(reg) + " + 1");
        Line("if reg" + std::to_string(reg) + " < " + std::to_string(n) + " " + label);
    }
    const std::string& Text() const { return text_; }
private:
    std::string text_;
};

} // namespace

std::string StageScript() {
    Script s;
    s.Comment("Talvik - stage 1");
    s.Comment("One command a tick; wait n keeps the next n ticks empty.");
    s.Comment("Registers 0 and 1 are loop counters; they keep their values between games, so set them first.");
    s.Line("reg0 = 0");
    s.Line("reg1 = 0");
    s.Comment("Scene 1 - the opening flight runs 511 ticks with the controls locked.");
    // 540 ticks outlasts the 511-tick opening by 29, so the first spawn comes after the controls
    // are released.
    s.Wait(540);

    // ---------------- scene 2: first contact, small fry ----------------
    s.Comment("Scene 2 - over the road. Light craft in pairs.");
    s.Enemy(101, -5.0, 3.0);
    s.Wait(30);
    s.Enemy(101, 5.0, 3.0);
    s.Wait(150);
    // Five random type 4 spawns, 45 ticks apart, spend 5 × 45 = 225 ticks of waiting.
    s.Repeat(0, 5, "s2drones", [&] {
        s.EnemyRand(4);
        s.Wait(45);
    });
    s.Wait(60);
    s.Enemy(102, -6.0, 2.0);
    s.Wait(20);
    s.Enemy(102, 6.0, 2.0);
    s.Wait(120);
    // With one command a tick, these five spawns with no waits between them land on five
    // consecutive ticks.
    s.Enemy(4, -8.0, 5.0);
    s.Enemy(4, -4.0, 6.0);
    s.Enemy(4, 0.0, 5.0);
    s.Enemy(4, 4.0, 6.0);
    s.Enemy(4, 8.0, 5.0);
    s.Wait(200);
    s.Enemy(101, -6.0, 4.0);
    s.Wait(20);
    s.Enemy(101, 6.0, 4.0);
    s.Wait(20);
    s.Enemy(101, -2.0, 2.0);
    s.Wait(20);
    s.Enemy(101, 2.0, 2.0);
    s.Wait(200);
    s.Enemy(3, -6.0, 2.0);
    s.Wait(60);
    s.Enemy(3, 6.0, 0.0);
    s.Wait(200);
    s.NextScene();

    // ---------------- scene 3: the road turns ----------------
    s.Comment("Scene 3 - the road turns into the evening. Gunships join.");
    s.Enemy(1, 0.0, 5.0);
    s.Wait(120);
    s.Enemy(102, -7.0, 3.0);
    s.Wait(20);
    s.Enemy(102, 7.0, 3.0);
    s.Wait(180);
    // Four passes of a left and right pair; each pass waits 90 ticks besides its commands.
    s.Repeat(0, 4, "s3sweep", [&] {
        s.Enemy(104, -6.0, 4.0);
        s.Wait(30);
        s.Enemy(104, 6.0, 4.0);
        s.Wait(60);
    });
    s.Wait(60);
    s.Enemy(202, -5.0, 4.0);
    s.Wait(200);
    s.Enemy(1, -6.0, 4.0);
    s.Wait(40);
    s.Enemy(1, 6.0, 4.0);
    s.Wait(300);
    s.Enemy(3, -5.0, 1.0);
    s.Wait(40);
    s.Enemy(3, 5.0, 3.0);
    s.Wait(40);
    s.Enemy(3, -5.0, 5.0);
    s.Wait(200);
    s.NextScene();

    // ---------------- scene 4: the elevator (ends by itself) ----------------
    s.Comment("Scene 4 - up the elevator shaft. It ends by itself after about 480 ticks.");
    s.Wait(120);
    // There is no NextScene here because the scene ends by itself. The waits total 120 + 6 × 50 +
    // 200 = 620 ticks, longer than the scene's roughly 480, so the scene 5 spawns come after it
    // has ended.
    s.Repeat(0, 6, "s4drones", [&] {
        s.EnemyRand(4);
        s.Wait(50);
    });
    s.Wait(200);

    // ---------------- scene 5: among the stars ----------------
    s.Comment("Scene 5 - among the stars. Heavy craft. Side carriers sweep in from the far side and park on their own.");
    s.Enemy(2, 0.0, 5.0);
    s.Wait(200);
    s.Enemy(201, -5.0, 3.0);
    s.Wait(60);
    s.Enemy(201, 5.0, 5.0);
    s.Wait(300);
    s.Repeat(0, 3, "s5pairs", [&] {
        s.Enemy(101, -6.0, 4.0);
        s.Wait(15);
        s.Enemy(101, 6.0, 4.0);
        s.Wait(60);
    });
    s.Wait(100);
    s.Enemy(105, 0.0, 4.0);
    s.Wait(500);
    s.Enemy(102, -6.0, 2.0);
    s.Wait(20);
    s.Enemy(102, 6.0, 2.0);
    s.Wait(300);
    s.NextScene();

    // ---------------- scene 6: the mid-boss ----------------
    s.Comment("Scene 6 - the guardian of the shaft. Wait until it has gone.");
    s.Wait(10);
    // Nothing is spawned in scene 6; the script only waits until the enemy count reaches zero,
    // then pauses 60 ticks before asking for the next scene.
    s.WaitZero();
    s.Wait(60);
    s.NextScene();

    // ---------------- scene 7: the earth swings in (ends by itself) ----------------
    s.Comment("Scene 7 - the earth swings into view (121 ticks).");
    // 130 ticks outlasts the 121-tick scene, so scene 8's spawns come after the change.
    s.Wait(130);

    // ---------------- scene 8: over the earth ----------------
    s.Comment("Scene 8 - over the earth. The last line of defence.");
    s.Enemy(900, 0.0, 0.0);
    s.Wait(60);
    s.Enemy(106, 0.0, 3.0);
    s.Wait(300);
    s.Enemy(202, 5.0, 4.0);
    s.Wait(60);
    s.Enemy(202, -5.0, 2.0);
    s.Wait(300);
    // This loop counts on register 1. Each pass spawns one random type 4 and one random type 101
    // and waits 80 ticks, 320 in all.
    s.Repeat(1, 4, "s8mix", [&] {
        s.EnemyRand(4);
        s.Wait(20);
        s.EnemyRand(101);
        s.Wait(60);
    });
    s.Enemy(1, -6.0, 5.0);
    s.Wait(30);
    s.Enemy(2, 6.0, 4.0);
    s.Wait(400);
    s.Enemy(201, 5.0, 3.0);
    s.Wait(30);
    s.Enemy(201, -5.0, 4.0);
    s.Wait(400);
    s.NextScene();

    // ---------------- scene 9: the boss ----------------
    s.Comment("Scene 9 - the flagship. Its death takes 831 ticks; let it finish.");
    s.Wait(120);
    s.Enemy(901, 0.0, 0.0);
    s.Wait(10);
    s.WaitZero();
    // 850 ticks outlasts the 831-tick death by 19 before the next scene is requested.
    s.Wait(850);
    s.NextScene();

    // ---------------- scene 10: white-out (ends by itself) ----------------
    s.Comment("Scene 10 - the stage ends by itself; never run off the end of the script.");
    // An endless loop of waits keeps the script from ever reaching its end while the stage
    // finishes by itself.
    s.Label("idle");
    s.Wait(600);
    s.Line("goto idle");
    return s.Text();
}

std::string DefaultConfig() {
    // Starts as 49 zero bytes; byte 0, bytes 9 to 38 and bytes 47 and 48 stay zero.
    std::string c(49, '\0');
    c[1] = 0;   // drawing method: Direct3D 9
    c[2] = 4;   // window 640 x 480
    c[3] = 6;   // skippable frames
    c[4] = 1;   // wait for vertical sync
    c[5] = 1;   // effects through the own mixer
    c[6] = 3;   // music through the own mixer
    c[7] = 0;   // no details in the caption
    c[8] = 2;   // texture scale 1.0
    const unsigned short pads[4] = {0xFF05, 0xFF06, 0xFF07, 0xFF08};
    // Bytes 39 to 46 hold four 16-bit values, low byte first, so 0xFF05 is stored as 05 FF.
    for (int i = 0; i < 4; ++i) {
        c[39 + 2 * i] = (char)(pads[i] & 0xFF);
        c[40 + 2 * i] = (char)(pads[i] >> 8);
    }
    return c;
}

} // namespace dg
