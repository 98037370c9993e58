// Writes the game's two music loops and its sound effects as WAV files (mono, 16-bit,
// 22050 Hz) into a folder:
//   Menu.wav   a calm arpeggio over a slow bass, 16 bars at 96 beats per minute
//   Match.wav  a driving square-wave riff with bass and noise drums, 16 bars at 132 bpm
//   Thud, Pop, BallTouch, CountdownStep, CountdownGo, Win, Lose, Click: short effects
// The sounds are made here from notes and waveforms, so nothing is downloaded. Both loops
// start and end on silence-free, phase-continuous bars, so they repeat without a click; every
// effect starts at once (its energy is in its first few milliseconds) and ends on silence.
//
//   synth_tracks OUTPUT_DIR

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 22050;
constexpr double TAU = 6.283185307179586;

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

double Square(double phase, double duty = 0.5) { return std::fmod(phase, 1.0) < duty ? 1.0 : -1.0; }
double Triangle(double phase) {
    double p = std::fmod(phase, 1.0);
    return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
}

// Attack-decay envelope over a note of `length` seconds at time `t` into it.
double Envelope(double t, double length, double attack = 0.01, double release = 0.08) {
    if (t < 0 || t >= length) return 0;
    double a = t < attack ? t / attack : 1.0;
    double r = t > length - release ? (length - t) / release : 1.0;
    return a * r;
}

class Mix {
public:
    explicit Mix(double seconds) : m_samples(size_t(seconds * RATE), 0.0) {}
    template <class Voice>
    void Note(double start, double length, double gain, Voice voice) {
        size_t from = size_t(start * RATE), to = std::min(m_samples.size(), size_t((start + length) * RATE));
        for (size_t i = from; i < to; ++i) {
            double t = double(i) / RATE - start;
            m_samples[i] += gain * Envelope(t, length) * voice(t);
        }
    }
    bool Write(const std::filesystem::path& path) const {
        std::ofstream out(path, std::ios::binary);
        if (!out) return false;
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        uint32_t bytes = uint32_t(m_samples.size() * 2);
        out.write("RIFF", 4);
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        u32(16);
        u16(1);  // PCM
        u16(1);  // mono
        u32(RATE);
        u32(RATE * 2);
        u16(2);
        u16(16);
        out.write("data", 4);
        u32(bytes);
        for (double s : m_samples) {
            double clipped = std::max(-1.0, std::min(1.0, s));
            int16_t v = int16_t(std::lround(clipped * 32000));
            u16(uint16_t(v));
        }
        return bool(out);
    }

private:
    std::vector<double> m_samples;
};

// Chords as MIDI roots of a minor-key loop: i - VI - III - VII.
constexpr int PROGRESSION[4] = {57, 53, 60, 55};  // A3, F3, C4, G3

void Menu(Mix& mix) {
    const double beat = 60.0 / 96.0;
    for (int bar = 0; bar < 16; ++bar) {
        int root = PROGRESSION[bar % 4];
        double barStart = bar * 4 * beat;
        double hz = NoteHz(root - 24);
        mix.Note(barStart, 4 * beat, 0.30, [hz](double t) { return Triangle(t * hz); });
        const int arpeggio[8] = {0, 7, 12, 15, 19, 15, 12, 7};
        for (int step = 0; step < 8; ++step) {
            int third = (root == 60 || root == 55) ? 4 : 3;  // major chords on III and VII
            int offset = arpeggio[step] == 15 ? 12 + third : arpeggio[step] == 19 ? 19 : arpeggio[step];
            double n = NoteHz(root + offset);
            mix.Note(barStart + step * beat / 2, beat / 2 * 0.95, 0.16, [n](double t) {
                return 0.7 * Triangle(t * n) + 0.3 * std::sin(TAU * t * n * 2) * std::exp(-t * 6);
            });
        }
    }
}

void Match(Mix& mix) {
    const double beat = 60.0 / 132.0;
    uint32_t noise = 0x1234567u;
    auto white = [&noise]() {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return double(noise) / 2147483648.0 - 1.0;
    };
    std::vector<double> hiss(size_t(RATE * 0.2));
    for (double& h : hiss) h = white();
    for (int bar = 0; bar < 16; ++bar) {
        int root = PROGRESSION[bar % 4];
        double barStart = bar * 4 * beat;
        for (int eighth = 0; eighth < 8; ++eighth) {
            double hz = NoteHz(root - 24 + (eighth % 2 ? 12 : 0));
            mix.Note(barStart + eighth * beat / 2, beat / 2 * 0.9, 0.22, [hz](double t) { return Square(t * hz, 0.3); });
        }
        const int riff[8] = {12, 15, 19, 15, 22, 19, 15, 14};
        for (int step = 0; step < 8; ++step) {
            double n = NoteHz(root + riff[(step + bar) % 8]);
            mix.Note(barStart + step * beat / 2, beat / 2 * 0.8, 0.10, [n](double t) { return Square(t * n, 0.25); });
        }
        for (int b = 0; b < 4; ++b) {
            double at = barStart + b * beat;
            mix.Note(at, 0.18, 0.45, [](double t) { return std::sin(TAU * (60 + 90 * std::exp(-t * 30)) * t); });
            mix.Note(at + beat / 2, 0.06, 0.10, [&hiss](double t) { return hiss[size_t(t * RATE) % hiss.size()]; });
            if (b % 2 == 1)
                mix.Note(at, 0.15, 0.18, [&hiss](double t) { return hiss[size_t(t * RATE * 0.7) % hiss.size()] * std::exp(-t * 20); });
        }
    }
}

// White noise from a fixed seed, so the files are the same on every build.
class Noise {
public:
    double operator()() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return double(m_state) / 2147483648.0 - 1.0;
    }

private:
    uint32_t m_state = 0x9e3779b9u;
};

// A sine whose pitch glides exponentially from `from` to `to` Hz with rate `k`: the phase is
// the integral of the frequency, so the glide has no steps.
double Glide(double t, double from, double to, double k) {
    double phase = to * t + (from - to) * (1 - std::exp(-k * t)) / k;
    return std::sin(TAU * phase);
}

struct Effect {
    const char* name;
    double seconds;
    void (*make)(Mix&);
};

const Effect EFFECTS[] = {
    {"Thud", 0.22, [](Mix& m) {
         Noise noise;
         m.Note(0, 0.22, 0.7, [](double t) { return Glide(t, 140, 45, 25) * std::exp(-t * 16); });
         m.Note(0, 0.05, 0.25, [&noise](double t) { return noise() * std::exp(-t * 80); });
     }},
    {"Pop", 0.12, [](Mix& m) {
         m.Note(0, 0.12, 0.8, [](double t) { return Glide(t, 350, 1100, 40) * std::exp(-t * 28); });
     }},
    {"BallTouch", 0.10, [](Mix& m) {
         m.Note(0, 0.10, 0.6, [](double t) { return Triangle(t * 660) * std::exp(-t * 35); });
     }},
    {"CountdownStep", 0.14, [](Mix& m) {
         m.Note(0, 0.14, 0.45, [](double t) { return Square(t * 880, 0.5) * std::exp(-t * 18); });
     }},
    {"CountdownGo", 0.55, [](Mix& m) {
         m.Note(0, 0.55, 0.35, [](double t) { return Square(t * 1320, 0.5) * std::exp(-t * 4); });
         m.Note(0, 0.55, 0.35, [](double t) { return Triangle(t * 660); });
     }},
    {"Win", 1.0, [](Mix& m) {
         const int notes[4] = {72, 76, 79, 84};  // C5 E5 G5 C6
         for (int i = 0; i < 4; ++i) {
             double hz = NoteHz(notes[i]);
             m.Note(i * 0.14, i == 3 ? 0.55 : 0.16, 0.4, [hz](double t) { return Square(t * hz, 0.3) * std::exp(-t * 3); });
         }
     }},
    {"Lose", 1.0, [](Mix& m) {
         const int notes[3] = {67, 63, 58};  // G4 Eb4 Bb3
         for (int i = 0; i < 3; ++i) {
             double hz = NoteHz(notes[i]);
             m.Note(i * 0.22, i == 2 ? 0.5 : 0.24, 0.45, [hz](double t) { return Triangle(t * hz) * std::exp(-t * 2); });
         }
     }},
    {"Click", 0.03, [](Mix& m) {
         m.Note(0, 0.03, 0.5, [](double t) { return std::sin(TAU * 2200 * t) * std::exp(-t * 150); });
     }},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: synth_tracks OUTPUT_DIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    Mix menu(16 * 4 * 60.0 / 96.0), match(16 * 4 * 60.0 / 132.0);
    Menu(menu);
    Match(match);
    bool written = menu.Write(dir / "Menu.wav") && match.Write(dir / "Match.wav");
    for (const Effect& effect : EFFECTS) {
        Mix mix(effect.seconds);
        effect.make(mix);
        written = written && mix.Write(dir / (std::string(effect.name) + ".wav"));
    }
    if (!written) {
        std::fprintf(stderr, "synth_tracks: cannot write into %s\n", dir.string().c_str());
        return 1;
    }
    return 0;
}
