// Synthesises the game's sound effects into Data/SE, every file in the one wave format of the game.
#include "dg_util.h"
#include "dg_wave.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

using dg::kRate;
constexpr double kPi = 3.14159265358979323846;

// State-variable filter (Chamberlin), low-pass / band-pass / high-pass outputs.
struct Svf {
    double low = 0, band = 0;
    double Run(double in, double cutoff, double q, int mode) {
        double f = 2 * std::sin(kPi * std::min(cutoff, kRate / 6.0) / kRate);
        double high = in - low - q * band;
        band += f * high;
        low += f * band;
        return mode == 0 ? low : (mode == 1 ? band : high);
    }
};

struct Voice {
    dg::Rng rng{1};
    double Noise() { return rng.Uniform() * 2 - 1; }
};

double Env(double t, double attack, double decay) {
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// Builds a stereo sound from a mono generator with a small stereo spread (Haas delay and pan).
dg::Stereo Render(double seconds, const std::function<double(double, int)>& gen, double spreadMs = 0.0, double pan = 0.0) {
    size_t n = (size_t)(seconds * kRate);
    std::vector<double> mono(n);
    for (size_t i = 0; i < n; ++i) mono[i] = gen((double)i / kRate, (int)i);
    dg::Stereo s;
    s.Resize(n);
    size_t d = (size_t)(spreadMs * kRate / 1000.0);
    double gl = std::sqrt(0.5 * (1 - pan)), gr = std::sqrt(0.5 * (1 + pan));
    for (size_t i = 0; i < n; ++i) {
        double l = mono[i], r = i >= d ? mono[i - d] : 0.0;
        s.l[i] = (float)(l * gl * 1.414);
        s.r[i] = (float)(r * gr * 1.414);
    }
    // short fade-out so every effect ends on silence
    size_t fade = std::min(n, (size_t)(0.004 * kRate));
    for (size_t i = 0; i < fade; ++i) {
        float k = (float)i / fade;
        s.l[n - 1 - i] *= k; s.r[n - 1 - i] *= k;
    }
    return s;
}

// A sawtooth built from its harmonics below the band edge: the plain ramp folds the harmonics above
// half the sample rate back into the band (audible as a whine against the sweep). The top partials
// fade out between 15 and 19 kHz, so that none appears or vanishes abruptly as the pitch moves.
struct BandLimitedSaw {
    double phase = 0;  // in cycles
    double Step(double freq) {
        phase += freq / kRate;
        phase -= std::floor(phase);
        double v = 0;
        for (int k = 1; k * freq < 19000.0; ++k) {
            double f = k * freq;
            double g = f < 15000.0 ? 1.0 : (19000.0 - f) / 4000.0;
            v += g * std::sin(2 * kPi * k * phase) / k;
        }
        return -v * (2 / kPi);  // the rising ramp 2 * frac(phase) - 1
    }
};

// A pulse wave (high for the first `duty` of each cycle) from its harmonics below the band edge,
// faded out between 15 and 19 kHz as the sawtooth's.
struct BandLimitedPulse {
    double phase = 0;  // in cycles
    double Step(double freq, double duty) {
        phase += freq / kRate;
        phase -= std::floor(phase);
        double v = 2 * duty - 1;
        for (int k = 1; k * freq < 19000.0; ++k) {
            double f = k * freq;
            double g = f < 15000.0 ? 1.0 : (19000.0 - f) / 4000.0;
            v += g * 4 / (kPi * k) * std::sin(kPi * k * duty) * std::cos(2 * kPi * k * (phase - duty / 2));
        }
        return v;
    }
};

dg::Stereo Shot() {  // player shot: a short bright blip with a falling pitch
    BandLimitedPulse pulse;
    Svf f;
    return Render(0.075, [&](double t, int) {
        double freq = 1900 * std::exp(-t * 28) + 620;
        double v = f.Run(pulse.Step(freq, 0.3), 5000, 0.7, 2) * Env(t, 0.002, 0.022);
        return v;
    }, 0.4);
}

dg::Stereo LaserVolley() {  // homing volley: rising sweep with shimmer
    double ph1 = 0, ph2 = 0;
    BandLimitedSaw saw;
    return Render(0.55, [&](double t, int) {
        double f = 300 + 2400 * (1 - std::exp(-t * 6));
        ph1 += f / kRate; ph2 += f * 1.503 / kRate;
        double v = std::sin(2 * kPi * ph1) * 0.5 + std::sin(2 * kPi * ph2) * 0.25 +
                   saw.Step(f * 0.5 + 7 * std::sin(t * 60)) * 0.2;
        double trem = 0.75 + 0.25 * std::sin(t * 2 * kPi * 28);
        return v * trem * Env(t, 0.02, 0.18);
    }, 7.0);
}

dg::Stereo EnemyShot() {  // enemy bullet: a soft, quiet "pew"
    double ph = 0;
    return Render(0.06, [&](double t, int) {
        double f = 1200 * std::exp(-t * 40) + 380;
        ph += f / kRate;
        return std::sin(2 * kPi * ph) * Env(t, 0.001, 0.018);
    }, 0.0);
}

dg::Stereo Graze() {  // graze: a metallic tick
    Voice vc; vc.rng = dg::Rng(7);
    Svf f;
    double ph = 0;
    return Render(0.12, [&](double t, int) {
        ph += 5200.0 / kRate;
        double ring = std::sin(2 * kPi * ph) * 0.5 + std::sin(2 * kPi * ph * 1.41) * 0.3;
        double n = f.Run(vc.Noise(), 7000, 0.3, 1);
        return (ring * Env(t, 0.001, 0.03) + n * Env(t, 0.0005, 0.01)) * 0.8;
    }, 3.0);
}

dg::Stereo MissileLaunch() {  // missile: a whoosh over a low thump
    Voice vc; vc.rng = dg::Rng(11);
    Svf f;
    double ph = 0;
    return Render(0.25, [&](double t, int) {
        double cut = 400 + 5000 * std::exp(-t * 10);
        double n = f.Run(vc.Noise(), cut, 0.5, 0) * Env(t, 0.005, 0.08);
        ph += (140 * std::exp(-t * 12) + 50) / kRate;
        double thump = std::sin(2 * kPi * ph) * Env(t, 0.002, 0.05);
        return n * 0.9 + thump * 0.6;
    }, 5.0);
}

dg::Stereo Explosion(double seconds, uint64_t seed, double bodyDecay, double baseCut) {
    Voice vc; vc.rng = dg::Rng(seed);
    Svf f1, f2;
    double ph = 0, crackle = 0;
    return Render(seconds, [&](double t, int) {
        double cut = baseCut * std::exp(-t * 3.5) + 150;
        double n = vc.Noise();
        double body = f1.Run(n, cut, 0.6, 0) * Env(t, 0.003, bodyDecay);
        ph += (70 * std::exp(-t * 5) + 32) / kRate;
        double sub = std::sin(2 * kPi * ph) * Env(t, 0.004, bodyDecay * 0.7);
        if (vc.rng.Uniform() < 0.0015 * std::exp(-t * 2)) crackle = 1.0;
        crackle *= 0.993;
        double cr = f2.Run(n * crackle, 3000, 0.8, 1);
        return body * 1.2 + sub * 0.8 + cr * 0.5;
    }, 9.0);
}

dg::Stereo Pickup() {  // score item: a two-note chime
    double p1 = 0, p2 = 0;
    return Render(0.2, [&](double t, int) {
        double f = t < 0.06 ? 1318.5 : 1975.5;  // E6 then B6
        double tt = t < 0.06 ? t : t - 0.06;
        p1 += f / kRate; p2 += f * 2 / kRate;
        double v = std::sin(2 * kPi * p1) * 0.7 + std::sin(2 * kPi * p2) * 0.2;
        return v * Env(tt, 0.002, 0.05);
    }, 4.0);
}

// White noise without the top of the band: the filters of the effects fall off too gently to keep
// a plain noise source quiet up there. Low-passed at 17 kHz by a windowed sinc (Blackman, 127 taps,
// centred), so that nothing is left above 19 kHz.
std::vector<double> BandLimitedNoise(dg::Rng& rng, size_t n) {
    constexpr int kHalf = 63;
    const double fc = 17000.0 / kRate;
    double taps[2 * kHalf + 1], sum = 0;
    for (int k = -kHalf; k <= kHalf; ++k) {
        double x = 2 * kPi * fc * k;
        double sinc = k == 0 ? 1.0 : std::sin(x) / x;
        double w = 0.42 + 0.5 * std::cos(kPi * k / kHalf) + 0.08 * std::cos(2 * kPi * k / kHalf);
        taps[k + kHalf] = sinc * w;
        sum += sinc * w;
    }
    std::vector<double> white(n + 2 * kHalf), out(n);
    for (double& v : white) v = rng.Uniform() * 2 - 1;
    for (size_t i = 0; i < n; ++i) {
        double v = 0;
        for (int k = 0; k <= 2 * kHalf; ++k) v += taps[k] * white[i + k];
        out[i] = v / sum;
    }
    return out;
}

dg::Stereo Boost() {  // mid-boss flies off: rising jet
    dg::Rng rng(21);
    const std::vector<double> noise = BandLimitedNoise(rng, (size_t)(1.0 * kRate) + 1);
    Svf f;
    BandLimitedSaw saw;
    return Render(1.0, [&](double t, int i) {
        double cut = 300 + 3500 * t;
        double n = f.Run(noise[i], cut, 0.4, 1);
        double tone = saw.Step(90 + 380 * t * t) * 0.3;
        double env = std::min(1.0, t / 0.15) * (t > 0.75 ? (1 - t) / 0.25 : 1.0);
        return (n * 1.5 + tone) * env;
    }, 9.0);
}

dg::Stereo Bell() {  // title cursor: a short bright bell
    double p[4] = {0, 0, 0, 0};
    const double ratio[4] = {1.0, 2.76, 5.40, 8.93}, amp[4] = {0.6, 0.25, 0.12, 0.05};
    return Render(0.6, [&](double t, int) {
        double v = 0;
        for (int k = 0; k < 4; ++k) {
            p[k] += 1046.5 * ratio[k] / kRate;
            v += std::sin(2 * kPi * p[k]) * amp[k] * std::exp(-t * (6 + 6 * k));
        }
        return v * std::min(1.0, t / 0.002);
    }, 6.0);
}

bool Write(const std::string& root, const std::string& name, dg::Stereo s, float peak) {
    dg::Normalize(s, peak);
    bool ok = dg::WriteWav(dg::DataPath(root, "SE\\" + name), s);
    if (!ok) std::fprintf(stderr, "failed: %s\n", name.c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) { std::fprintf(stderr, "usage: %s <Data folder>\n", argv[0]); return 2; }
    std::string root = argv[1];
    bool ok = true;
    // Peak levels. The mixer starts every voice at the beginning of a buffer and adds the voices
    // sample for sample, so the copies of a sound that the game starts within one buffer add up in
    // phase. Over a whole stage, the copies started in one buffer (median / 99th percentile /
    // maximum): player shots 2 / 3 / 3, enemy bullets 1 / 8 / 14, grazes 1 / 2 / 2, score items
    // 1 / 6 / 6, small explosions 2 / 24 / 48 (a ship's burst is twelve; the boss's last blast,
    // with Bom05, fills the mixer's voices with about 48 in each of two buffers in a row), missile
    // launches 19 / 25 / 25 (the mid-boss's salvos, buffer after buffer).
    // The levels let every sound be heard on its own over the music (normalised to 0.5), with the
    // explosions loudest; the stacks the game makes all the time stay below full scale, and only
    // the boss's last blast clamps, for part of a second. A missile launch is quieter than a small
    // explosion, so that the salvos stay clean. The small explosion spends its energy early (its
    // body decays in 80 ms): where its copies pile up, the loud part of one stack has died away
    // before the next buffer's copies come in.
    ok &= Write(root, "Shot_019.wav", Shot(), 0.06f);
    ok &= Write(root, "Shot_023.wav", LaserVolley(), 0.15f);
    ok &= Write(root, "Camera02.wav", EnemyShot(), 0.04f);
    ok &= Write(root, "atack1b2.wav", Graze(), 0.18f);
    ok &= Write(root, "bakuhatu2.wav", MissileLaunch(), 0.051f);
    ok &= Write(root, "Explosion_001d.wav", Explosion(0.6, 31, 0.08, 2600), 0.1164f);
    ok &= Write(root, "Fe4.wav", Pickup(), 0.1f);
    ok &= Write(root, "Boost.wav", Boost(), 0.15f);
    ok &= Write(root, "Bom05.wav", Explosion(2.2, 41, 0.7, 1800), 0.3f);
    ok &= Write(root, "Bell.wav", Bell(), 0.3f);
    return ok ? 0 : 1;
}
