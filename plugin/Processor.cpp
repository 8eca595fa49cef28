#include "plugin/Processor.h"

#include "plugin/FactoryPresets.h"
#include "plugin/ParameterIds.h"
#include "plugin/StateBlock.h"

#include <cmath>

namespace
{
    // The width follows its setting as the mix and the output level do, so a move never clicks.
    constexpr double widthSmoothingSeconds = 0.02;
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout ReverbProcessor::layout()
{
    return params::layout();
}

ReverbProcessor::ModePreset ReverbProcessor::modePreset (int mode)
{
    return vela::reverbMode (mode).preset;
}

ReverbProcessor::ReverbProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "VelaReverb", layout())
{
    auto& t = parameters;
    raw = { { t, paramId::bypass },   { t, paramId::mode },          { t, paramId::size },         { t, paramId::decay },
            { t, paramId::preDelay }, { t, paramId::damping },       { t, paramId::highCut },      { t, paramId::lowCut },
            { t, paramId::shimmer },  { t, paramId::shimmerBypass }, { t, paramId::duckBypass },   { t, paramId::duckRelease },
            { t, paramId::duckReleaseAuto }, { t, paramId::out },    { t, paramId::width },        { t, paramId::duck },
            { t, paramId::mix } };
    eq.bind (parameters);
    factoryPreset = matchingFactoryPreset();

    startTimer (100);
}

ReverbProcessor::~ReverbProcessor()
{
    stopTimer();
}

bool ReverbProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

void ReverbProcessor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;

    writeReverbSettings();
    reverb.prepare (sampleRate);
    cutFilters.reset();
    eq.prepare (sampleRate);
    ducker.prepare (sampleRate);
    mix.prepare (sampleRate, raw.mix.get() * 0.01f, raw.bypass.on() ? 0.0f : 1.0f, vela::dbToGain (raw.out.get()));
    width.prepare (sampleRate, widthSmoothingSeconds);
    width.jump (raw.width.get() * 0.01f);

    setLatencySamples (0);
}

void ReverbProcessor::releaseResources() {}

void ReverbProcessor::writeReverbSettings() noexcept
{
    reverb.mode = roundedMode();
    reverb.size = raw.size.get() * 0.01f;
    reverb.decay = raw.decay.get();
    reverb.pre = raw.pre.get();
    reverb.damp = raw.damp.get() * 0.01f;
    reverb.shimmer = raw.shimbyp.on() ? 0.0f : raw.shimmer.get() * 0.01f;
}

namespace
{
    // A sample that is not finite would stay in every recursive state for good: it counts as silence.
    float finiteOrSilence (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    // Replaces every sample that is not finite by silence; true if there was one.
    bool silenceNonFinite (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
    {
        bool found = false;
        for (int channel = 0; channel < numChannels; ++channel)
        {
            auto* data = buffer.getWritePointer (channel);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                if (! std::isfinite (data[i]))
                {
                    data[i] = 0.0f;
                    found = true;
                }
            }
        }
        return found;
    }
} // namespace

void ReverbProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

void ReverbProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void ReverbProcessor::process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    const int numInputs = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    const int numOutputs = std::min (getTotalNumOutputChannels(), buffer.getNumChannels());

    if (numInputs == 0 || numOutputs == 0)
        return;

    writeReverbSettings();
    reverb.apply (false);
    eq.update();
    cutFilters.update (raw.low.get(), raw.high.get(), currentSampleRate);

    width.setTarget (raw.width.get() * 0.01f);
    const auto release = raw.duckauto.on() ? vela::Ducker::autoRelease (raw.decay.get(), currentSampleRate)
                                                   : vela::Ducker::Release { raw.duckrel.get(), 0 };
    ducker.setBlock (raw.duckbyp.on() ? 0.0f : raw.duck.get(), release.ms, release.holdSamples);
    const bool bypassed = hostBypassed || raw.bypass.on();
    mix.setTargets (raw.mix.get() * 0.01f, bypassed ? 0.0f : 1.0f, vela::dbToGain (raw.out.get()));

    const float* inLeft = buffer.getReadPointer (0);
    const float* inRight = buffer.getReadPointer (numInputs >= 2 ? 1 : 0);
    float* outLeft = buffer.getWritePointer (0);
    float* outRight = numOutputs >= 2 ? buffer.getWritePointer (1) : nullptr;

    const int numSamples = buffer.getNumSamples();
    const int scopePosition = scope.position.load (std::memory_order_relaxed);
    BlockMeters meters;

    // The block in pieces; each stage runs along the whole piece before the next one starts.
    for (int start = 0; start < numSamples; start += pieceSize)
    {
        const int count = std::min (pieceSize, numSamples - start);
        readInputPiece (inLeft + start, inRight + start, count);
        shapeWetPiece (count);
        mixPiece (outLeft + start, outRight == nullptr ? nullptr : outRight + start, count, meters);
        feedScope (scopePosition + start, count);
    }

    duckReductionDb = -vela::gainToDb (std::max (0.001f, meters.smallestDuckGain));
    scope.position.store ((scopePosition + numSamples) & vela::Scope::mask, std::memory_order_relaxed);
    inputPeak = meters.inputPeak;
    wetPeak = std::isfinite (meters.wetPeak) ? meters.wetPeak : 0.0f;

    eq.processSolo (buffer);

    // Finite input cannot make the output overflow at any real level; input near the largest
    // float can. Such samples are silenced and the filters' states cleared so that the next
    // block starts clean.
    if (silenceNonFinite (buffer, numOutputs))
        resetAfterNonFiniteOutput();

    for (int channel = 2; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);
}

void ReverbProcessor::readInputPiece (const float* left, const float* right, int count) noexcept
{
    // A sample that is not finite reads as silence; the reverb runs on the whole piece.
    for (int i = 0; i < count; ++i)
    {
        dryLeft[(size_t) i] = finiteOrSilence (left[i]);
        dryRight[(size_t) i] = finiteOrSilence (right[i]);
    }
    reverb.process (dryLeft.data(), dryRight.data(), wetLeft.data(), wetRight.data(), count);
}

void ReverbProcessor::shapeWetPiece (int count) noexcept
{
    // The ducker's key: the louder of the dry input's channels.
    for (int i = 0; i < count; ++i)
        keys[(size_t) i] = std::max (std::abs (dryLeft[(size_t) i]), std::abs (dryRight[(size_t) i]));

    // Every recursion of the piece in one pass: the cut filters' and the EQ bands' sections, the
    // ducker, the mix's and the width's smoothing each wait on their own last value and never on
    // one another, so in one pass their waits overlap. (The states in locals, so that they stay
    // in registers.)
    vela::Ducker duck = ducker;
    vela::EqualPowerMix gains = mix;
    vela::OnePoleSmoother widthNow = width;
    const auto ramps = [&] (int i) VELA_INLINE_LAMBDA {
        const auto k = (size_t) i;
        duckGains[k] = duck.process (keys[k]);
        mixGains[k] = gains.next();
        widths[k] = widthNow.next();
    };

    // The sections as one skewed pipeline, unless a design change or the EQ's bypass cross-fades:
    // then sample by sample, both channels together.
    if (cutFilters.isSteady() && eq.isSteady())
    {
        sections.clear();
        cutFilters.addTo (sections);
        eq.addTo (sections);
        sections.process (wetLeft.data(), wetRight.data(), count, isa, ramps);
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            const auto k = (size_t) i;
            wetLeft[k] = eq.process (cutFilters.process (wetLeft[k], 0), 0);
            wetRight[k] = eq.process (cutFilters.process (wetRight[k], 1), 1);
            ramps (i);
        }
    }
    ducker = duck;
    mix = gains;
    width = widthNow;

    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        const float mid = (wetLeft[k] + wetRight[k]) * 0.5f;
        const float side = (wetLeft[k] - wetRight[k]) * 0.5f * widths[k];
        wetLeft[k] = mid + side;
        wetRight[k] = mid - side;
    }
}

void ReverbProcessor::mixPiece (float* left, float* right, int count, BlockMeters& meters) noexcept
{
    // The meters in locals: stores to the output could otherwise be stores to them.
    float smallestGain = meters.smallestDuckGain, inputMax = meters.inputPeak, wetMax = meters.wetPeak;
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        const float duckGain = duckGains[k];
        const auto& gains = mixGains[k];
        const float wetGain = gains.wet * duckGain;
        const float L = wetLeft[k] * gains.out;
        const float R = wetRight[k] * gains.out;
        wetLeft[k] = L;
        wetRight[k] = R;

        smallestGain = std::min (smallestGain, duckGain);
        inputMax = std::max (inputMax, keys[k]);
        wetMax = std::max (wetMax, std::max (std::abs (duckGain * L), std::abs (duckGain * R)));

        if (right != nullptr)
        {
            left[i] = dryLeft[k] * gains.dry + L * wetGain;
            right[i] = dryRight[k] * gains.dry + R * wetGain;
        }
        else
            left[i] = dryLeft[k] * gains.dry + (L + R) * 0.5f * wetGain;
    }
    meters = { smallestGain, inputMax, wetMax };
}

void ReverbProcessor::feedScope (int position, int count) noexcept
{
    // The input, and the wet signal as it reaches the output (ducked, bypass faded). Ring 1 stays
    // as cleared: this product has no second signal.
    for (int i = 0; i < count; ++i)
    {
        const auto k = (size_t) i;
        scope.write (0, position + i, (dryLeft[k] + dryRight[k]) * 0.5f);
        scope.write (2, position + i, (wetLeft[k] + wetRight[k]) * 0.5f * duckGains[k] * mixGains[k].bypass);
    }
}

void ReverbProcessor::resetAfterNonFiniteOutput() noexcept
{
    reverb.reset();
    cutFilters.reset();
    eq.prepare (currentSampleRate);
}

//==============================================================================
void ReverbProcessor::writeGesture (const char* id, float value)
{
    if (auto* p = parameters.getParameter (id))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (value));
        p->endChangeGesture();
    }
}

void ReverbProcessor::timerCallback()
{
    if (! raw.mode.isBound())
        return;

    // The mode is read after lastMode, and lastMode only ever replaced by what was read, so a
    // restore that clears lastMode while this runs (on the host's thread) is never overwritten
    // with a mode from before it, and never taken for a change.
    int seen = lastMode.load();
    const int m = roundedMode();

    if (seen < 0)
    {
        lastMode.compare_exchange_strong (seen, m);
        return;
    }

    if (m != seen && lastMode.compare_exchange_strong (seen, m))
        loadModePreset (m);
}

void ReverbProcessor::loadModePreset (int mode)
{
    const auto preset = modePreset (mode);
    writeGesture (paramId::size, preset.size);
    writeGesture (paramId::decay, preset.decay);
    writeGesture (paramId::preDelay, preset.preDelayMs);
    writeGesture (paramId::damping, preset.damping);

    if (preset.highCutHz > 0.0f)
        writeGesture (paramId::highCut, preset.highCutHz);
}

//==============================================================================
void ReverbProcessor::loadFactoryPreset (int index)
{
    const auto& presets = factoryPresets::all();
    if (! juce::isPositiveAndBelow (index, (int) presets.size()))
        return;

    const auto values = factoryPresets::valuesFor (presets[(size_t) index], *this);
    const auto& all = getParameters();
    beginSettingAllParameters(); // the preset's mode does not bring that mode's presets
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* p = static_cast<juce::RangedAudioParameter*> (all[(int) i]);
        const float normalised = p->convertTo0to1 (values[i]);
        if (normalised != p->getValue())
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (normalised);
            p->endChangeGesture();
        }
    }

    endSettingAllParameters();
    factoryPreset = index;
}

bool ReverbProcessor::equalsFactoryPreset (int index) const
{
    const auto values = factoryPresets::valuesFor (factoryPresets::all()[(size_t) index], *this);
    const auto& all = getParameters();
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto* p = static_cast<const juce::RangedAudioParameter*> (all[(int) i]);
        if (std::abs (p->getValue() - p->convertTo0to1 (values[i])) > 1.0e-6f)
            return false;
    }
    return true;
}

int ReverbProcessor::matchingFactoryPreset() const
{
    for (int i = 0; i < (int) factoryPresets::all().size(); ++i)
        if (equalsFactoryPreset (i))
            return i;
    return -1;
}

bool ReverbProcessor::differsFromFactoryPreset() const
{
    const int current = factoryPreset.load();
    return current < 0 || ! equalsFactoryPreset (current);
}

