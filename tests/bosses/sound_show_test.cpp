// The whole stage headless with the generated data and with sound: the enemy tests' autopilot
// flies a shielded ship through the stage while the effects and the PCM music play through the
// game's own mixer into a capturing device.  The mixer runs once per 120 ms of game time (one
// buffer), so the capture keeps pace with the game.  The show prints the loudness figures of the
// captured stream: its peak, the share of samples at full scale (the mixer clamps) in the worst
// second, the seconds with more than 0.1 % of their samples clamped, and the level of the music
// over the stage (rebuilt from the music files as the mixer played them).  Beside them stand the
// figures of the same stage with the effects at their former, louder levels, measured in the
// same run from the data scaled back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "Autopilot.h"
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

double Db(double v) { return v > 0 ? 20 * std::log10(v) : -999; }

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
};

// Flies the shielded stage on the Data folder of `runDir` with sound and measures the capture.
Figures MeasureStage(const std::string& runDir)
{
    Figures out;
    const std::string bgm = runDir + "/Data/BGM/pcm/";
    const std::vector<std::vector<std::int16_t>> tracks = {ReadWave(bgm + "TalviK_Let be action begin.wav"),
                                                           ReadWave(bgm + "Talvik_attack satellite of tulip.wav")};
    EXPECT_FALSE(tracks[0].empty());
    EXPECT_FALSE(tracks[1].empty());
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

        // The music as the mixer plays it: a new music sound starts at the next buffer.
        sr_SoundOut* playing = nullptr;
        const std::vector<std::int16_t>* track = nullptr;
        size_t trackPos = 0;
        auto mix = [&] {
            if (CScene::s_pMusic != playing) {
                playing = CScene::s_pMusic;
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
        };

        CScene_Play* scene = new CScene_Play(nullptr, 0);
        start = capture.samples.size();  // the device's two silent buffers
        music.assign(start, 0);
        int buffers = 0;
        for (int t = 1; t <= 40000; ++t) {
            if (CObject_Player* p = CObject_Base::s_pPlayer)
                if (p->invulnerable < 100) p->SetInvincible(200);
            scene->BeginTick();
            autopilot::Steer(scene, t);
            const int result = scene->Update();
            scene->EndTick();
            // one buffer of 120 ms per 7.2 ticks of 1/60 s
            for (; buffers < t * 1000 / 60 / 120; ++buffers) {
                mix();
                sceneOfBuffer.push_back(scene->stageScene);
            }
            if (result != 0) {
                out.endTick = t;
                break;
            }
        }
        EXPECT_TRUE(scene->endingMade) << "the stage is cleared";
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

// A run folder beside `dir` whose effects are scaled to their former peak levels (the rest of the
// Data folder and the plug-in are links to the real run folder).
bool MakeFormerLevels(const std::string& run, const std::string& dir)
{
    const std::pair<const char*, double> former[] = {
        {"Shot_019", 0.22}, {"Shot_023", 0.45}, {"Camera02", 0.10}, {"atack1b2", 0.30}, {"bakuhatu2", 0.35},
        {"Explosion_001d", 0.55}, {"Fe4", 0.30}, {"Boost", 0.45}, {"Bom05", 0.85}, {"Bell", 0.4}};
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir + "/Data/SE");
    fs::create_symlink(run + "/sr_Canvas3D_DX9.so", dir + "/sr_Canvas3D_DX9.so", ec);
    if (ec) return false;
    for (const auto& e : fs::directory_iterator(run + "/Data"))
        if (e.path().filename() != "SE") {
            fs::create_symlink(e.path(), dir + "/Data/" + e.path().filename().string(), ec);
            if (ec) return false;
        }
    for (const auto& f : former) {
        const std::string name = std::string("/Data/SE/") + f.first + ".wav";
        std::vector<char> b = ReadBytes(run + name);
        if (b.size() <= 44) return false;
        int peak = 0;
        for (size_t i = 44; i + 1 < b.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<int>(static_cast<std::int16_t>(
                                      static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8))));
        const double k = peak ? f.second * 32767.0 / peak : 1.0;
        for (size_t i = 44; i + 1 < b.size(); i += 2) {
            const int v = static_cast<std::int16_t>(static_cast<unsigned char>(b[i]) |
                                                    static_cast<unsigned char>(b[i + 1]) << 8);
            const int w = static_cast<int>(std::clamp(std::lround(v * k), -32768L, 32767L));
            b[i] = static_cast<char>(w & 0xFF);
            b[i + 1] = static_cast<char>((w >> 8) & 0xFF);
        }
        std::ofstream o(dir + name, std::ios::binary);
        o.write(b.data(), static_cast<std::streamsize>(b.size()));
        if (!o) return false;
    }
    return true;
}

TEST(BossesShow, SoundOfTheWholeStageThroughTheMixer)
{
    const char* runEnv = std::getenv("TALVIK_RUN_DIR");
    if (!runEnv || !fs::exists(std::string(runEnv) + "/Data/Map/Stage_01.psq") ||
        !fs::exists(std::string(runEnv) + "/Data/SE/Bom05.wav"))
        GTEST_SKIP() << "the generated Data folder is not there";
    const std::string run = fs::absolute(runEnv).string();
    const std::string formerDir = fs::absolute("show_sound_former_levels").string();
    ASSERT_TRUE(MakeFormerLevels(run, formerDir));

    const Figures now = MeasureStage(run);
    const Figures before = MeasureStage(formerDir);
    std::error_code ec;
    fs::remove_all(formerDir, ec);

    std::printf("whole shielded stage, %.1f s of sound (stage over on tick %d)\n", now.seconds, now.endTick);
    std::printf("%-44s %14s %14s\n", "", "levels now", "former levels");
    std::printf("%-44s %9.2f dBFS %9.2f dBFS\n", "peak", Db(now.peak / 32768.0), Db(before.peak / 32768.0));
    std::printf("%-44s %12d s %12d s\n", "seconds with samples at full scale", now.secondsAtFullScale,
                before.secondsAtFullScale);
    std::printf("%-44s %12.3f %% %12.3f %%\n", "clamped share of the worst second", now.worst * 100,
                before.worst * 100);
    std::printf("%-44s %6zu (sc. %2d) %6zu (sc. %2d)\n", "  the worst second (stage scene)", now.worstSecond,
                now.worstScene, before.worstSecond, before.worstScene);
    std::printf("%-44s %12d s %12d s\n", "seconds with more than 0.1 % clamped", now.secondsOver, before.secondsOver);
    std::printf("%-44s %9.2f dBFS %9.2f dBFS\n", "music RMS over the stage", Db(now.musicRms), Db(before.musicRms));
    EXPECT_EQ(now.endTick, before.endTick) << "the sound does not change the game";
    EXPECT_GT(now.seconds, 100.0);
    EXPECT_GT(now.musicRms, 0.0);
    // Where the music played alone, the capture is the music as rebuilt here.
    EXPECT_GT(now.musicChecked, 0u);
    EXPECT_EQ(now.musicMatched, now.musicChecked);
}

}  // namespace
