#pragma once

#include <fftw3.h>

#include <memory>

namespace vela
{

/** Shifts a mono signal up one octave with overlapping FFT frames.

    Every hop (N / 4 samples) the last N input samples are Hann-windowed, zero-extended to 2N and
    transformed; analysis bin k (at k fs / 2N) moves to bin k of an N-point synthesis (at k fs / N)
    with its phase doubled and its magnitude kept, then the frame is resynthesised, tapered and
    overlap-added. Doubling the phase keeps steady partials coherent from frame to frame, since a
    partial's phase advances twice as fast at twice the frequency.

    Delay: exactly N samples (4096 up to 60 kHz, 8192 above). Silence in gives exact silence out.
    Both transforms are real (FFTW): the analysis input is real and the shifted spectrum is built
    Hermitian, so the results equal the complex transforms within float rounding. Nothing
    allocates after prepare(). */
class OctaveUp
{
public:
    OctaveUp() = default;
    ~OctaveUp();
    OctaveUp (const OctaveUp&) = delete;
    OctaveUp& operator= (const OctaveUp&) = delete;

    /** Chooses the frame length for the rate, plans both transforms and clears the FIFOs. */
    void prepare (double sampleRate);

    /** Clears both FIFOs (a few slots with every sample, all of them before the first frame),
        the position and the hop counter. */
    void reset() noexcept;

    /** One sample in, one sample out; runs a frame every hop. */
    float process (float x) noexcept
    {
        float y;
        pull (&y, 1);
        push (&x, 1);
        return y;
    }

    /** Samples until the next frame (1 to hop). */
    int samplesToFrame() const noexcept { return hop - hopCounter; }

    /** Takes the next count output samples out of the FIFO, count at most samplesToFrame().
        They do not depend on the input at the same samples, which push() delivers after. */
    void pull (float* out, int count) noexcept;

    /** The input at the samples just pulled; runs a frame when they complete a hop. */
    void push (const float* in, int count) noexcept;

    /** Analyses the last N input samples and overlap-adds their shifted frame. */
    void frame() noexcept;

    int getFrameLength() const noexcept { return N; }
    int getPosition() const noexcept { return position; }
    int getHop() const noexcept { return hop; }

private:
    struct FftwFree { void operator() (void* p) const noexcept { fftwf_free (p); } };
    template <typename T> using FftwBuffer = std::unique_ptr<T[], FftwFree>;

    void destroyPlans() noexcept;

    int order = 12;
    int N = 4096;
    int hop = 1024;
    int position = 0;
    int hopCounter = 0;
    int cleared = 0; // FIFO slots from 0 on cleared since the last reset (N: all)
    float gain = 0.5f;

    fftwf_plan forward = nullptr; // real 2N-point analysis
    fftwf_plan inverse = nullptr; // real N-point synthesis (unnormalised: 1/N is in synthesisWindow)

    FftwBuffer<float> window;     // periodic Hann, N
    FftwBuffer<float> inputFifo, outputFifo;
    FftwBuffer<float> taper;      // 1 up to N/2, half-cosine to 0 at 3N/4, then 0
    FftwBuffer<float> synthesisWindow; // taper x gain / N
    FftwBuffer<float> time;       // 2N real, second half stays zero
    FftwBuffer<fftwf_complex> spectrum;      // N + 1 bins
    FftwBuffer<fftwf_complex> shifted;       // N/2 + 1 bins
    FftwBuffer<float> shiftedTime;           // N real
};

} // namespace vela
