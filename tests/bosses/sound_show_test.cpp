// The sound of a whole stage headless with the generated data: the effects and the PCM music
// play through the game's own mixer into a capturing device while the game runs, once with the
// enemy tests' autopilot flying a shielded ship through the stage and once with the title's demo
// played back.  The mixer runs once per 120 ms of game time (one buffer), so the capture keeps
// pace with the game as it does when the game plays in real time.  The show prints the loudness
// figures of the captured stream: its peak, the share of samples at full scale (the mixer clamps)
// in the worst second, the seconds with more than 0.1 % of their samples clamped, and the level
// of the music (rebuilt from the music files as the mixer played them).  Beside them stand the
// figures of the same runs with the effects and the music at their former levels, measured in
// the same run from the data scaled back.
//
// It also prints each effect's own peak and RMS beside the stacks the game makes of it: how many
// copies of the effect start in one mixer buffer (and so add up in phase), over the buffers in
// which any starts.  The stacks are counted on a copy of the Data folder whose effects are silent
// but for one marker sample at a place of their own (the same lengths, so that the mixer's voices
// are taken and freed as in the real game): in each buffer, the marker of an effect adds up to the
// number of its copies started there.
//
// Played in real time, where the ticks fall in the mixer's buffers changes from run to run; the show
// plays the demo again with the buffers shifted in steps of 8 ms and holds each run to the limits of
// a run in real time, and the even schedule to tighter ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Autopilot.h"
#include "effect_stacks.h"
#include "CObject_Boss.h"
#include "CObject_Player.h"
#include "CScene.h"
#include "CScene_Play.h"
#include "EnemyTestEnv.h"
#include "pf_time.h"
#include "pf_waveout.h"
#include "sr_Random.h"
#include "sr_SoundOut.h"
#include "sr_SoundOut_PCM.h"
#include "sr_SoundTimer.h"

namespace fs = std::filesystem;

namespace {

pf::UINT NoTimerStart(pf::UINT, pf::LPTIMECALLBACK, std::uintptr_t) { return 1; }
void NoTimerStop(pf::UINT) {}
const sr_SoundTimerHooks kManualTimers = {NoTimerStart, NoTimerStop};

// The effects of the sound folder, in the order of their markers.
constexpr int kEffectCount = static_cast<int>(std::size(kEffectStacks));
// The music of the stage as the mixer plays it.
const char* const kMusic[] = {"TalviK_Let be action begin", "Talvik_attack satellite of tulip"};

// A device that keeps the samples of every buffer and is done with it at once.
class Capture : public pf::WaveOutSink {
public:
    bool Open(const pf::WAVEFORMATEX& f) override
    {
        format = f;
        return true;
    }
    void Write(pf::WAVEHDR* hdr) override
    {
        const auto* s = reinterpret_cast<const std::int16_t*>(hdr->lpData);
        samples.insert(samples.end(), s, s + hdr->dwBufferLength / 2);
        pf::waveOutMarkDone(hdr);
    }
    void Reset() override {}
    void Close() override {}
    pf::WAVEFORMATEX format{};
    std::vector<std::int16_t> samples;
};

std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The samples of one of the game's own wave files (a 16-byte fmt chunk, then data).
std::vector<std::int16_t> ReadWave(const std::string& path)
{
    std::vector<char> b = ReadBytes(path);
    std::vector<std::int16_t> s;
    if (b.size() < 44) return s;
    s.resize((b.size() - 44) / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(static_cast<unsigned char>(b[44 + 2 * i]) |
                                         static_cast<unsigned char>(b[45 + 2 * i]) << 8);
    return s;
}

// Writes `s` as the samples of the wave file `path`, keeping the file's own header.
bool RewriteWave(const std::string& from, const std::string& to, const std::vector<std::int16_t>& s)
{
    std::vector<char> b = ReadBytes(from);
    if (b.size() != 44 + 2 * s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        b[44 + 2 * i] = static_cast<char>(s[i] & 0xFF);
        b[45 + 2 * i] = static_cast<char>((s[i] >> 8) & 0xFF);
    }
    std::ofstream o(to, std::ios::binary);
    o.write(b.data(), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(o);
}

double Db(double v) { return v > 0 ? 20 * std::log10(v) : -999; }

int Peak(const std::vector<std::int16_t>& s)
{
    int p = 0;
    for (std::int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
    return p;
}

double Rms(const std::vector<std::int16_t>& s)
{
    double sum = 0;
    for (std::int16_t v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size())) / 32768.0;
}

// `s` scaled to the peak `level` (of full scale).
std::vector<std::int16_t> ScaledTo(std::vector<std::int16_t> s, double level)
{
    const int peak = Peak(s);
    const double k = peak ? level * 32767.0 / peak : 1.0;
    for (std::int16_t& v : s) v = static_cast<std::int16_t>(std::clamp(std::lround(v * k), -32768L, 32767L));
    return s;
}

enum class Flight { ShieldedStage, Demo };

struct Figures {
    int endTick = 0;
    double seconds = 0;
    int peak = 0;
    int secondsAtFullScale = 0;
    double worst = 0;  // clamped share of the worst second
    size_t worstSecond = 0;
    int worstScene = 0;
    int secondsOver = 0;  // seconds with more than 0.1 % clamped
    double musicRms = 0;
    size_t musicChecked = 0, musicMatched = 0;
    std::vector<double> clampedShare;  // of each second
    // For each effect, the copies started in each buffer in which any started (marker data only),
    // and in every buffer.
    std::vector<std::vector<int>> stacks = std::vector<std::vector<int>>(kEffectCount);
    std::vector<std::vector<int>> started = std::vector<std::vector<int>>(kEffectCount);
};

// Plays `flight` on the Data folder of `runDir` with sound and measures the capture. Each buffer is
// mixed `phaseMs` milliseconds of game time earlier than on the even schedule.
Figures Measure(const std::string& runDir, Flight flight, bool markers = false, int phaseMs = 0)
{
    Figures out;
    const std::string bgm = runDir + "/Data/BGM/pcm/";
    std::vector<std::vector<std::int16_t>> tracks;
    for (const char* m : kMusic) {
        tracks.push_back(ReadWave(bgm + m + ".wav"));
        EXPECT_FALSE(tracks.back().empty()) << m;
    }
    const std::string oldRun = std::getenv("TALVIK_RUN_DIR");
    setenv("TALVIK_RUN_DIR", runDir.c_str(), 1);

    Capture capture;
    pf::waveOutSetSink(&capture);
    sr_SetSoundTimerHooks(&kManualTimers);
    std::vector<std::int16_t> music;
    std::vector<int> sceneOfBuffer;  // the stage scene when each buffer was mixed
    size_t start = 0;
    {
        enemytest::Env env(false, true);
        EXPECT_NE(env.Renderer(), nullptr);
        SetDefaultSoundOutType(1);
        CScene::s_MusicKind = 3;  // the music as wave files through the mixer
        pf::SetManualClock(0x2A);
        sr_srand(1);
        CObject_Boss_01::s_SpiralAngle = 0;
        CObject_Boss_01::s_SpiralTurn = 1;

        // The music as the mixer plays it: a new music sound starts at the next buffer. The game
        // releases one music and makes the next in the same update, and the allocator may give the
        // new sound the block of the old one (ThreadSanitizer's does), so the address alone does not
        // tell them apart: the sound identified here is marked with a stored position, which moves
        // no voice and which a new sound does not have.
        constexpr std::int32_t kIdentified = 1;
        sr_SoundOut* playing = nullptr;
        const std::vector<std::int16_t>* track = nullptr;
        size_t trackPos = 0;
        auto mix = [&] {
            if (CScene::s_pMusic != playing || (playing && playing->GetPosition() != kIdentified)) {
                playing = CScene::s_pMusic;
                if (playing) playing->SetPosition(kIdentified);
                track = nullptr;
                auto* pcm = dynamic_cast<sr_SoundOut_PCM*>(playing);
                for (const auto& t : tracks)
                    if (pcm && pcm->GetDataSize() == t.size() * 2) track = &t;
                trackPos = 0;
            }
            const size_t before = capture.samples.size();
            const bool musicAlone = track && sr_SoundOut_PCM::ActiveVoices() == 1;
            sr_SoundOut_PCM::Mix();
            bool same = true;
            for (size_t i = before; i < capture.samples.size(); ++i) {
                music.push_back(track ? (*track)[trackPos] : 0);
                same = same && music.back() == capture.samples[i];
                if (track && ++trackPos == track->size()) trackPos = 0;
            }
            if (musicAlone) {
                ++out.musicChecked;
                out.musicMatched += same;
            }
            // The markers: effect k's copies started in this buffer add up at its left sample k.
            for (int k = 0; markers && k < kEffectCount && before + 2 * k < capture.samples.size(); ++k) {
                const int n = capture.samples[before + 2 * k] - music[before + 2 * k];
                out.started[k].push_back(n);
                if (n) out.stacks[k].push_back(n);
            }
        };

        CScene_Play* scene = flight == Flight::Demo ? new CScene_Play("Data\\System\\LastPlay.rep", 1)
                                              : new CScene_Play(nullptr, 0);
        start = capture.samples.size();  // the device's two silent buffers
        music.assign(start, 0);
        int buffers = 0;
        for (int t = 1; t <= 40000; ++t) {
            if (flight == Flight::ShieldedStage)
                if (CObject_Player* p = CObject_Base::s_pPlayer)
                    if (p->invulnerable < 100) p->SetInvincible(200);
            scene->BeginTick();
            if (flight == Flight::ShieldedStage) autopilot::Steer(scene, t);
            const int result = scene->Update();
            scene->EndTick();
            // one buffer of 120 ms per 7.2 ticks of 1/60 s
            for (; buffers < (t * 1000 / 60 + phaseMs) / 120; ++buffers) {
                mix();
                sceneOfBuffer.push_back(scene->stageScene);
            }
            if (result != 0) {
                out.endTick = t;
                break;
            }
        }
        EXPECT_GT(scene->stageScene, 10) << "the stage is over";
        delete scene;
        CScene_Play::ResetShared();
        CObject_Base::ResetGameWide();
        pf::SetRealClock();
    }
    sr_SetSoundTimerHooks(nullptr);
    pf::waveOutSetSink(nullptr);
    setenv("TALVIK_RUN_DIR", oldRun.c_str(), 1);
    EXPECT_EQ(music.size(), capture.samples.size());
    EXPECT_EQ(capture.format.nChannels, 2);
    EXPECT_EQ(capture.format.nSamplesPerSec, 44100u);
    if (music.size() != capture.samples.size() || capture.samples.size() <= start) return out;

    const std::vector<std::int16_t>& s = capture.samples;
    const size_t perSecond = 2 * 44100;
    double musicSquares = 0;
    for (size_t a = start; a < s.size(); a += perSecond) {
        const size_t b = std::min(s.size(), a + perSecond);
        size_t clamped = 0;
        for (size_t i = a; i < b; ++i) {
            out.peak = std::max(out.peak, std::abs(static_cast<int>(s[i])));
            if (s[i] == 32767 || s[i] == -32768) ++clamped;
            musicSquares += static_cast<double>(music[i]) * music[i];
        }
        const double share = static_cast<double>(clamped) / static_cast<double>(b - a);
        out.clampedShare.push_back(share);
        if (clamped) ++out.secondsAtFullScale;
        if (share > 0.001) ++out.secondsOver;
        if (share > out.worst) {
            out.worst = share;
            out.worstSecond = (a - start) / perSecond;
            out.worstScene = sceneOfBuffer[std::min(sceneOfBuffer.size() - 1, out.worstSecond * 1000 / 120)];
        }
    }
    out.seconds = static_cast<double>(s.size() - start) / perSecond;
    out.musicRms = std::sqrt(musicSquares / static_cast<double>(s.size() - start)) / 32768.0;
    return out;
}

// A run folder `dir` beside the real one, `run`, whose effects and stage music are rewritten by
// `change` (name, samples); the rest of the Data folder and the plug-in are links to the real ones.
bool MakeRunFolder(const std::string& run, const std::string& dir,
                   const std::function<void(const std::string&, std::vector<std::int16_t>&)>& change)
{
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir + "/Data/SE");
    fs::create_directories(dir + "/Data/BGM/pcm");
    fs::create_symlink(run + "/sr_Canvas3D_DX9.so", dir + "/sr_Canvas3D_DX9.so", ec);
    if (ec) return false;
    auto linkAllBut = [&](const std::string& sub, const std::vector<std::string>& but) {
        for (const auto& e : fs::directory_iterator(run + sub))
            if (std::find(but.begin(), but.end(), e.path().filename().string()) == but.end()) {
                fs::create_symlink(e.path(), dir + sub + "/" + e.path().filename().string(), ec);
                if (ec) return false;
            }
        return true;
    };
    if (!linkAllBut("/Data", {"SE", "BGM"}) || !linkAllBut("/Data/BGM", {"pcm"})) return false;
    std::vector<std::string> files;
    for (const EffectStack& e : kEffectStacks) files.push_back(std::string("/Data/SE/") + e.name + ".wav");
    for (const char* m : kMusic) files.push_back(std::string("/Data/BGM/pcm/") + m + ".wav");
    for (const std::string& f : files) {
        std::vector<std::int16_t> s = ReadWave(run + f);
        if (s.empty()) return false;
        change(fs::path(f).stem().string(), s);
        if (!RewriteWave(run + f, dir + f, s)) return false;
    }
    // the other music of the stage folder as it is
    for (const auto& e : fs::directory_iterator(run + "/Data/BGM/pcm"))
        if (!fs::exists(dir + "/Data/BGM/pcm/" + e.path().filename().string()))
            fs::create_symlink(e.path(), dir + "/Data/BGM/pcm/" + e.path().filename().string(), ec);
    return !ec;
}

// The levels before the effects were made audible: the peaks of the effects, and the music's.
bool MakeFormerLevels(const std::string& run, const std::string& dir)
{
    const std::pair<const char*, double> former[] = {
        {"Shot_019", 0.12}, {"Shot_023", 0.45}, {"Camera02", 0.04}, {"atack1b2", 0.18}, {"bakuhatu2", 0.03},
        {"Explosion_001d", 0.02}, {"Fe4", 0.15}, {"Boost", 0.45}, {"Bom05", 0.36}, {"Bell", 0.4}};
    return MakeRunFolder(run, dir, [&](const std::string& name, std::vector<std::int16_t>& s) {
        double level = 0.7;  // the music
        for (const auto& f : former)
            if (name == f.first) level = f.second;
        s = ScaledTo(std::move(s), level);
    });
}

// Silent effects of the same lengths, each with one marker sample: effect k's left sample of frame
// k is 1.  The music stays as it is (the show subtracts it).
bool MakeMarkers(const std::string& run, const std::string& dir)
{
    return MakeRunFolder(run, dir, [&](const std::string& name, std::vector<std::int16_t>& s) {
        for (int k = 0; k < kEffectCount; ++k)
            if (name == kEffectStacks[k].name) {
                std::fill(s.begin(), s.end(), 0);
                if (s.size() > 2u * k) s[2 * k] = 1;
            }
    });
}

// The median, the 99th percentile and the maximum of `v` (nearest rank).
void Percentiles(std::vector<int> v, int& median, int& p99, int& max)
{
    median = p99 = max = 0;
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    auto rank = [&](double p) { return v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1)]; };
    median = rank(0.5);
    p99 = rank(0.99);
    max = v.back();
}

void PrintFigures(const char* what, const Figures& now, const Figures& before)
{
    std::printf("%s, %.1f s of sound (over on tick %d)\n", what, now.seconds, now.endTick);
    std::printf("%-44s %14s %14s\n", "", "levels now", "former levels");
    std::printf("%-44s %9.2f dBFS %9.2f dBFS\n", "peak", Db(now.peak / 32768.0), Db(before.peak / 32768.0));
    std::printf("%-44s %12d s %12d s\n", "seconds with samples at full scale", now.secondsAtFullScale,
                before.secondsAtFullScale);
    std::printf("%-44s %12.3f %% %12.3f %%\n", "clamped share of the worst second", now.worst * 100,
                before.worst * 100);
    std::printf("%-44s %6zu (sc. %2d) %6zu (sc. %2d)\n", "  the worst second (stage scene)", now.worstSecond,
                now.worstScene, before.worstSecond, before.worstScene);
    std::printf("%-44s %12d s %12d s\n", "seconds with more than 0.1 % clamped", now.secondsOver, before.secondsOver);
    std::printf("%-44s %9.2f dBFS %9.2f dBFS\n", "music RMS", Db(now.musicRms), Db(before.musicRms));
}

TEST(BossesShow, SoundOfTheWholeStageThroughTheMixer)
{
    const char* runEnv = std::getenv("TALVIK_RUN_DIR");
    if (!runEnv || !fs::exists(std::string(runEnv) + "/Data/Map/Stage_01.psq") ||
        !fs::exists(std::string(runEnv) + "/Data/SE/Bom05.wav") ||
        !fs::exists(std::string(runEnv) + "/Data/System/LastPlay.rep"))
        GTEST_SKIP() << "the generated Data folder is not there";
    const std::string run = fs::absolute(runEnv).string();
    const std::string formerDir = fs::absolute("show_sound_former_levels").string();
    const std::string markerDir = fs::absolute("show_sound_markers").string();
    ASSERT_TRUE(MakeFormerLevels(run, formerDir));
    ASSERT_TRUE(MakeMarkers(run, markerDir));

    const Flight flights[] = {Flight::ShieldedStage, Flight::Demo};
    const char* const names[] = {"whole shielded stage", "the title's demo"};
    Figures counted[2];
    for (int r = 0; r < 2; ++r) {
        const Figures now = Measure(run, flights[r]);
        const Figures before = Measure(formerDir, flights[r]);
        counted[r] = Measure(markerDir, flights[r], true);
        PrintFigures(names[r], now, before);
        // the seconds clamped, with the stacks started in them and in the second before
        for (size_t sec = 0; sec < now.clampedShare.size(); ++sec) {
            if (now.clampedShare[sec] <= 0.001) continue;
            std::printf("  second %3zu: %6.3f %% clamped; stacks started since the second before:", sec,
                        now.clampedShare[sec] * 100);
            const size_t from = sec ? (sec - 1) * 1000 / 120 : 0, to = (sec + 1) * 1000 / 120 + 1;
            for (int k = 0; k < kEffectCount; ++k) {
                int most = 0;
                for (size_t b = from; b < to && b < counted[r].started[k].size(); ++b)
                    most = std::max(most, counted[r].started[k][b]);
                if (most) std::printf(" %s %d", kEffectStacks[k].name, most);
            }
            std::printf("\n");
        }
        EXPECT_EQ(now.endTick, before.endTick) << "the sound does not change the game";
        EXPECT_EQ(now.endTick, counted[r].endTick) << "the sound does not change the game";
        EXPECT_GT(now.seconds, 100.0);
        if (flights[r] == Flight::Demo) {  // clamped only at the biggest moment, with room to spare
            EXPECT_LE(now.secondsOver, 4);
            EXPECT_LE(now.worst, 0.08);
        }
        EXPECT_GT(now.musicRms, 0.0);
        // Where the music played alone, the capture is the music as rebuilt here.
        EXPECT_GT(now.musicChecked, 0u);
        EXPECT_EQ(now.musicMatched, now.musicChecked);
    }
    std::error_code ec;
    fs::remove_all(formerDir, ec);
    fs::remove_all(markerDir, ec);

    // Played in real time, the game's ticks fall elsewhere in the mixer's buffers on every run, and so
    // do the copies each buffer starts: the demo again with the buffers shifted against the ticks in
    // steps of 8 ms, each within the limits of a run in real time (at most 5 seconds with more than
    // 0.1 % clamped, none over 10 %).
    std::printf("\nthe title's demo with the mixer's buffers shifted against the game's ticks:\n");
    for (int phase = 8; phase < 120; phase += 8) {
        const Figures f = Measure(run, Flight::Demo, false, phase);
        std::printf("  %3d ms earlier: %d s with more than 0.1 %% clamped, worst second %6.3f %% (second %zu)\n", phase,
                    f.secondsOver, f.worst * 100, f.worstSecond);
        EXPECT_EQ(f.endTick, counted[1].endTick) << phase;
        EXPECT_LE(f.secondsOver, 5) << phase;
        EXPECT_LE(f.worst, 0.10) << phase;
    }

    std::printf("\n%-15s %9s %9s   copies started in one buffer (median / 99th pct / max, buffers)\n", "effect",
                "peak", "RMS");
    std::printf("%-15s %9s %9s   %-28s %-28s\n", "", "dBFS", "dBFS", names[0], names[1]);
    for (int k = 0; k < kEffectCount; ++k) {
        const std::vector<std::int16_t> s = ReadWave(run + "/Data/SE/" + kEffectStacks[k].name + ".wav");
        char cols[2][40];
        for (int r = 0; r < 2; ++r) {
            int median, p99, max;
            Percentiles(counted[r].stacks[k], median, p99, max);
            std::snprintf(cols[r], sizeof cols[r], "%3d / %3d / %3d (%5zu)", median, p99, max,
                          counted[r].stacks[k].size());
        }
        std::printf("%-15s %9.2f %9.2f   %-28s %-28s\n", kEffectStacks[k].name, Db(Peak(s) / 32768.0), Db(Rms(s)), cols[0],
                    cols[1]);
    }
    // The effects' levels were chosen for the stacks of the table (the data test lays them over the music).
    for (int k = 0; k < kEffectCount; ++k)
        for (int r = 0; r < 2; ++r) {
            const EffectStack& e = kEffectStacks[k];
            int median, p99, max;
            Percentiles(counted[r].stacks[k], median, p99, max);
            EXPECT_LE(median, e.median) << e.name << " in " << names[r];
            EXPECT_LE(p99, e.p99) << e.name << " in " << names[r];
            EXPECT_LE(max, e.max) << e.name << " in " << names[r];
            // every effect of the stage is heard, and counted
            if (std::string(e.name) != "Bell") {
                EXPECT_GT(max, 0) << e.name << " in " << names[r];
            }
        }
}

}  // namespace
