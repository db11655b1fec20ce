// The multimedia interfaces: wave out, MIDI out and media control, over one audio output.
#pragma once
#include "pf_audio_engine.h"
#include "pf_mci.h"
#include "pf_midiout.h"
#include "pf_waveout.h"
