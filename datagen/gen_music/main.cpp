// Composes the music, writes it as Standard MIDI Files, renders it through FluidSynth to wave
// for the own mixer and encodes it as WMA for the media-control output.
#include "compose.h"
#include "dg_util.h"
#include "render.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) { std::fprintf(stderr, "usage: %s <Data folder>\n", argv[0]); return 2; }
    std::string root = argv[1];
    std::string sf = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (argc > 2) sf = argv[2];
    auto t0 = std::chrono::steady_clock::now();
    std::vector<dg::Song> songs = dg::ComposeAll();
    std::vector<dg::Stereo> waves(songs.size());
    dg::PrepareSynthesis();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < songs.size(); ++i)
        threads.emplace_back([&, i] { waves[i] = dg::RenderLoop(songs[i], sf); });
    for (auto& t : threads) t.join();
    bool ok = true;
    for (size_t i = 0; i < songs.size(); ++i) {
        const dg::Song& s = songs[i];
        if (waves[i].Frames() == 0) { std::fprintf(stderr, "rendering %s failed\n", s.name.c_str()); ok = false; continue; }
        dg::Normalize(waves[i], 0.5f);  // room for the effects the mixer adds on top
        std::vector<int16_t> pcm = dg::ToPcm16(waves[i]);
        bool ranking = s.name == "Talvik_Ranking";
        if (ranking) {
            ok &= dg::WriteFile(dg::DataPath(root, "BGM\\Talvik_Ranking.wav"), dg::WavBytes(pcm));
            continue;
        }
        ok &= dg::WriteFile(dg::DataPath(root, "BGM\\midi\\" + s.name + ".mid"), s.midi.Bytes());
        ok &= dg::WriteFile(dg::DataPath(root, "BGM\\pcm\\" + s.name + ".wav"), dg::WavBytes(pcm));
        std::string err;
        if (!dg::WriteWma(dg::DataPath(root, "BGM\\wma\\" + s.name + ".wma"), pcm, err)) {
            std::fprintf(stderr, "wma %s: %s\n", s.name.c_str(), err.c_str());
            ok = false;
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("music generated in %.1f s\n", secs);
    return ok ? 0 : 1;
}
