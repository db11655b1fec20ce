// The whole stage headless with the generated data and with sound: the enemy tests' autopilot
// flies a shielded ship through the stage while the effects and the PCM music play through the
// game's own mixer into a capturing device.  The mixer runs once per 120 ms of game time (one
// buffer), so the capture keeps pace with the game.  The show prints the loudness figures of the
// captured stream: its peak, the share of samples at full scale (the mixer clamps) in the worst
// second, the seconds with more than 0.1 % of their samples clamped, and the level of the music
// over the stage (rebuilt from the music files as the mixer played them).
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

// The samples of one of the game's own wave files (a 16-byte fmt chunk, then data).
std::vector<std::int16_t> ReadWave(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> s;
    if (b.size() < 44) return s;
    s.resize((b.size() - 44) / 2);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(static_cast<unsigned char>(b[44 + 2 * i]) |
                                         static_cast<unsigned char>(b[45 + 2 * i]) << 8);
    return s;
}

double Db(double v) { return v > 0 ? 20 * std::log10(v) : -999; }

TEST(BossesShow, SoundOfTheWholeStageThroughTheMixer)
{
    const char* run = std::getenv("TALVIK_RUN_DIR");
    if (!run || !fs::exists(std::string(run) + "/Data/Map/Stage_01.psq") ||
        !fs::exists(std::string(run) + "/Data/SE/Bom05.wav"))
        GTEST_SKIP() << "the generated Data folder is not there";
    const std::string bgm = std::string(run) + "/Data/BGM/pcm/";
    const std::vector<std::vector<std::int16_t>> tracks = {ReadWave(bgm + "TalviK_Let be action begin.wav"),
                                                           ReadWave(bgm + "Talvik_attack satellite of tulip.wav")};
    ASSERT_FALSE(tracks[0].empty());
    ASSERT_FALSE(tracks[1].empty());

    Capture capture;
    pf::waveOutSetSink(&capture);
    sr_SetSoundTimerHooks(&kManualTimers);
    {
        enemytest::Env env(false, true);
        ASSERT_NE(env.Renderer(), nullptr);
        SetDefaultSoundOutType(1);
        CScene::s_MusicKind = 3;  // the music as wave files through the mixer
        pf::SetManualClock(0x2A);
        sr_srand(1);
        CObject_Boss_01::s_SpiralAngle = 0;
        CObject_Boss_01::s_SpiralTurn = 1;

        // The music as the mixer plays it: a new music sound starts at the next buffer.
        std::vector<std::int16_t> music;
        std::vector<int> sceneOfBuffer;  // the stage scene when each buffer was mixed
        size_t musicChecked = 0, musicMatched = 0;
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
                ++musicChecked;
                musicMatched += same;
            }
        };

        CScene_Play* scene = new CScene_Play(nullptr, 0);
        const size_t start = capture.samples.size();  // the device's two silent buffers
        music.assign(start, 0);
        int endTick = 0, buffers = 0;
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
                endTick = t;
                break;
            }
        }
        EXPECT_TRUE(scene->endingMade) << "the stage is cleared";
        delete scene;
        CScene_Play::ResetShared();
        CObject_Base::ResetGameWide();
        pf::SetRealClock();
        ASSERT_EQ(music.size(), capture.samples.size());
        ASSERT_EQ(capture.format.nChannels, 2);
        ASSERT_EQ(capture.format.nSamplesPerSec, 44100u);

        const std::vector<std::int16_t>& s = capture.samples;
        const size_t perSecond = 2 * 44100;
        int peak = 0, over = 0, clampedSeconds = 0;
        double worst = 0, musicSquares = 0;
        size_t worstAt = 0;
        std::vector<std::pair<double, size_t>> loud;  // clamped share, second
        for (size_t a = start; a < s.size(); a += perSecond) {
            const size_t b = std::min(s.size(), a + perSecond);
            size_t clamped = 0;
            for (size_t i = a; i < b; ++i) {
                peak = std::max(peak, std::abs(static_cast<int>(s[i])));
                if (s[i] == 32767 || s[i] == -32768) ++clamped;
                musicSquares += static_cast<double>(music[i]) * music[i];
            }
            const double share = static_cast<double>(clamped) / static_cast<double>(b - a);
            if (clamped) ++clampedSeconds;
            if (share > 0.001) ++over;
            if (clamped) loud.emplace_back(share, (a - start) / perSecond);
            if (share > worst) {
                worst = share;
                worstAt = (a - start) / perSecond;
            }
        }
        const double seconds = static_cast<double>(s.size() - start) / perSecond;
        const double musicRms = std::sqrt(musicSquares / static_cast<double>(s.size() - start)) / 32768.0;
        std::printf("stage over on tick %d: %.1f s of sound\n", endTick, seconds);
        std::printf("peak %d (%.2f dBFS); seconds with samples at full scale: %d\n", peak, Db(peak / 32768.0),
                    clampedSeconds);
        std::printf("worst second: %.3f %% clamped (second %zu); seconds over 0.1 %% clamped: %d\n", worst * 100,
                    worstAt, over);
        std::printf("music RMS over the stage: %.2f dBFS\n", Db(musicRms));
        std::sort(loud.rbegin(), loud.rend());
        for (size_t i = 0; i < loud.size() && i < 8; ++i) {
            const size_t b = std::min(sceneOfBuffer.size() - 1, loud[i].second * 1000 / 120);
            std::printf("  second %3zu (scene %d): %.3f %% clamped\n", loud[i].second, sceneOfBuffer[b],
                        loud[i].first * 100);
        }
        // Where the music played alone, the capture is the music as rebuilt here.
        std::printf("music rebuilt exactly in %zu of %zu buffers where it played alone\n", musicMatched,
                    musicChecked);
        EXPECT_EQ(musicMatched, musicChecked);
        EXPECT_GT(seconds, 100.0);
        EXPECT_GT(musicRms, 0.0);
    }
    sr_SetSoundTimerHooks(nullptr);
    pf::waveOutSetSink(nullptr);
}

}  // namespace
