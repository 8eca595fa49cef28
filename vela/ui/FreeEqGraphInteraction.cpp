// The EQ graph's mouse, wheel and keyboard handling and its 33 ms timer.
#include "vela/ui/FreeEqGraph.h"

namespace vela
{

namespace
{
    constexpr float pressRadius = 14.0f, wheelRadius = 16.0f;
    constexpr float focusReach = 80.0f;   // the pill row stays while the pointer is this close
    constexpr float edgeZone = 30.0f;     // width of the High Pass / Low Pass zones at the plot's ends
    constexpr float newBandDeadZone = 3.0f;
    constexpr juce::uint32 doubleClickKeepsNewBandMs = 899;
    constexpr juce::uint32 wheelUndoRunMs = 700;
    constexpr juce::uint32 slopeStepMs = 250;
} // namespace

//==============================================================================
int FreeEqGraph::bandAt (juce::Point<float> p, float radius) const
{
    int best = -1;
    float bestDistance = radius;
    for (int band = 0; band < numBands; ++band)
    {
        if (! isOn (band))
            continue;
        const float distance = centre (band).getDistanceFrom (p);
        if (distance < bestDistance) // strict, so a tie keeps the lower band
        {
            best = band;
            bestDistance = distance;
        }
    }
    return best;
}

int FreeEqGraph::lowestFreeBand() const
{
    for (int band = 0; band < numBands; ++band)
        if (! isOn (band))
            return band;
    return -1;
}

int FreeEqGraph::newEdgeBandAt (juce::Point<float> p) const
{
    // The first click of a double-click in an edge zone creates a cut band whose handle jumps to
    // the 0 dB line; the second click and the double-click still mean that band, wherever in the
    // zone they land, so a double-click there never stacks copies of it.
    if (newBand < 0 || ! isOn (newBand) || clock() - createdAt > doubleClickKeepsNewBandMs)
        return -1;
    const int t = type (newBand);
    return (t == 3 && inLeftEdge (p)) || (t == 4 && inRightEdge (p)) ? newBand : -1;
}

int FreeEqGraph::soloedBand() const
{
    const int band = solo != nullptr ? solo->load() : -1;
    return band >= 0 && band < numBands ? band : -1;
}

void FreeEqGraph::setSolo (int band)
{
    if (solo != nullptr)
        solo->exchange (band);
}

juce::Point<float> FreeEqGraph::pillOrigin (int band) const
{
    const auto p = plot();
    const auto c = centre (band);
    const float y0 = c.y - 7.0f < p.y ? p.y : std::min (c.y - 7.0f, p.bottom() - 14.0f);
    const float x0 = c.x + 62.0f > p.right() ? c.x - 58.0f : c.x + 12.0f;
    return { x0, y0 };
}

bool FreeEqGraph::onSoloPill (int band, juce::Point<float> p) const
{
    const auto o = pillOrigin (band);
    return p.x >= o.x && p.x < o.x + 18.0f && p.y >= o.y && p.y < o.y + 14.0f;
}

bool FreeEqGraph::onSwitchPill (int band, juce::Point<float> p) const
{
    const auto o = pillOrigin (band);
    return p.x >= o.x + 21.0f && p.x < o.x + 47.0f && p.y >= o.y && p.y < o.y + 14.0f;
}

bool FreeEqGraph::inLeftEdge (juce::Point<float> p) const noexcept
{
    const auto area = plot();
    return p.x >= area.x && p.x <= area.x + edgeZone && p.y >= area.y && p.y <= area.bottom();
}

bool FreeEqGraph::inRightEdge (juce::Point<float> p) const noexcept
{
    const auto area = plot();
    return p.x >= area.right() - edgeZone && p.x < area.right() && p.y >= area.y && p.y <= area.bottom();
}

void FreeEqGraph::gesture (int band, const char* suffix, bool begin)
{
    if (auto* p = parameter (band, suffix))
    {
        if (begin)
            p->beginChangeGesture();
        else
            p->endChangeGesture();
    }
}

void FreeEqGraph::writeInGesture (int band, const char* suffix, float realValue)
{
    if (auto* p = parameter (band, suffix))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
        p->endChangeGesture();
    }
}

//==============================================================================
void FreeEqGraph::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (focusBand >= 0 && isOn (focusBand) && ((solo != nullptr && onSoloPill (focusBand, p)) || onSwitchPill (focusBand, p)))
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    const int soloed = soloedBand();
    if (soloed >= 0 && isOn (soloed) && onSoloPill (soloed, p))
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    const int found = bandAt (p, pressRadius);
    if (found >= 0)
    {
        if (focusBand != found)
        {
            focusBand = found;
            repaint();
        }
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    }
    else
    {
        if (focusBand >= 0 && (! isOn (focusBand) || centre (focusBand).getDistanceFrom (p) > focusReach))
        {
            focusBand = -1;
            repaint();
        }

        const auto area = plot();
        const bool inClickArea = p.x >= area.x && p.x < area.right() && p.y >= 12.0f && p.y < area.bottom() + 4.0f;
        const bool canCreate = inClickArea && lowestFreeBand() >= 0 && (inLeftEdge (p) || inRightEdge (p) || lineAt (p) >= 0);
        setMouseCursor (canCreate ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    }

    if (hoverBand != found)
    {
        hoverBand = found;
        repaint();
    }
}

void FreeEqGraph::mouseExit (const juce::MouseEvent&)
{
    if (hoverBand >= 0 || focusBand >= 0)
    {
        hoverBand = focusBand = -1;
        repaint();
    }
}

void FreeEqGraph::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (isShowing() && getWantsKeyboardFocus())
        grabKeyboardFocus();

    if (solo != nullptr)
    {
        const int soloed = soloedBand();
        if (focusBand >= 0 && isOn (focusBand) && onSoloPill (focusBand, p))
        {
            setSolo (soloed == focusBand ? -1 : focusBand);
            soloHeld = false;
            repaint();
            return;
        }
        if (soloed >= 0 && isOn (soloed) && onSoloPill (soloed, p))
        {
            setSolo (-1);
            soloHeld = false;
            repaint();
            return;
        }
    }

    undo.push (state);

    if (focusBand >= 0 && isOn (focusBand) && onSwitchPill (focusBand, p))
    {
        if (auto* bypass = parameter (focusBand, "byp"))
        {
            bypass->beginChangeGesture();
            bypass->setValueNotifyingHost (bypass->getValue() > 0.5f ? 0.0f : 1.0f);
            bypass->endChangeGesture();
        }
        dragBand = -1;
        repaint();
        return;
    }

    dragBand = bandAt (p, pressRadius);
    if (dragBand < 0 && e.getNumberOfClicks() > 1)
        dragBand = newEdgeBandAt (p);

    if (dragBand >= 0)
    {
        if (e.mods.isPopupMenu())
        {
            removeWithGroup (dragBand);
            dragBand = -1;
            repaint();
            return;
        }

        if (! isSelected (dragBand))
            selection = 0;
        else
            for (int band = 0; band < numBands; ++band)
                if (isSelected (band))
                {
                    groupStartFreq[(size_t) band] = real (band, "f");
                    groupStartGain[(size_t) band] = real (band, "g");
                }

        dragStartFreq = real (dragBand, "f");
        dragStartGain = real (dragBand, "g");
    }
    else
    {
        if (e.mods.isPopupMenu())
        {
            repaint();
            return;
        }

        const auto area = plot();
        if (p.x < area.x || ! (p.x < area.right() && p.y >= 12.0f && p.y < area.bottom() + 4.0f))
            return;

        const double freq = freqForX (p.x);
        const bool inEdge = inLeftEdge (p) || inRightEdge (p);
        const int newType = inLeftEdge (p) ? 3 : inRightEdge (p) ? 4 : freq < 80.0 ? 1 : freq > 8000.0 ? 2 : 0;
        const bool onLine = lineAt (p) >= 0;
        selection = 0;

        if (! inEdge && ! onLine)
        {
            lassoActive = true;
            lassoStart = lassoEnd = p;
            repaint();
            return;
        }

        const int slot = lowestFreeBand();
        if (slot < 0)
            return;

        dragBand = slot;
        set (slot, "t", (float) newType);
        set (slot, "f", (float) freq);
        set (slot, "g", 0.0f);
        set (slot, "q", newType == 0 ? clickQ : 1.0f);
        set (slot, "byp", 0.0f);
        set (slot, "on", 1.0f);
        justCreated = true;
        createY = p.y;
        newBand = slot;
        createdAt = clock();
    }

    gesture (dragBand, "f", true);
    gesture (dragBand, "g", true);
    focusBand = dragBand;

    if (e.mods.isAltDown() && solo != nullptr && soloedBand() < 0)
    {
        setSolo (dragBand);
        soloHeld = true;
    }
    repaint();
}

void FreeEqGraph::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position;

    if (lassoActive)
    {
        lassoEnd = p;
        const auto left = std::min (lassoStart.x, lassoEnd.x), right = std::max (lassoStart.x, lassoEnd.x);
        const auto top = std::min (lassoStart.y, lassoEnd.y), bottom = std::max (lassoStart.y, lassoEnd.y);
        selection = 0;
        for (int band = 0; band < numBands; ++band)
        {
            const auto c = centre (band);
            if (isOn (band) && c.x >= left && c.x < right && c.y >= top && c.y < bottom)
                selection |= (juce::uint64) 1 << band;
        }
        repaint();
        return;
    }

    if (dragBand < 0)
        return;

    if (isSelected (dragBand) && ! justCreated)
    {
        // The group keeps its frequency ratios and gain offsets.
        const float ratio = (float) freqForX (p.x) / std::max (dragStartFreq, 1.0f);
        const float offset = gainForY (p.y) - dragStartGain;
        for (int band = 0; band < numBands; ++band)
        {
            if (! isSelected (band) || ! isOn (band))
                continue;
            set (band, "f", juce::jlimit (20.0f, 20000.0f, groupStartFreq[(size_t) band] * ratio));
            if (! isCutType (type (band)))
                set (band, "g", juce::jlimit (-18.0f, 18.0f, groupStartGain[(size_t) band] + offset));
        }
    }
    else if (justCreated && std::abs (p.y - createY) < newBandDeadZone)
    {
        set (dragBand, "f", (float) freqForX (p.x)); // a new band stays at 0 dB until the pointer clearly moves
    }
    else
    {
        justCreated = false;
        if (! isCutType (type (dragBand)))
            set (dragBand, "g", gainForY (p.y));
        set (dragBand, "f", (float) freqForX (p.x));
    }
    repaint();
}

void FreeEqGraph::mouseUp (const juce::MouseEvent&)
{
    if (lassoActive)
    {
        lassoActive = false;
        repaint();
        return;
    }

    if (soloHeld)
    {
        setSolo (-1);
        soloHeld = false;
    }

    if (dragBand < 0)
        return;

    gesture (dragBand, "f", false);
    gesture (dragBand, "g", false);
    dragBand = -1;
    justCreated = false;
    repaint();
}

void FreeEqGraph::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const int found = bandAt (p, pressRadius) >= 0 ? bandAt (p, pressRadius) : newEdgeBandAt (p);
    const bool inEdge = inLeftEdge (p) || inRightEdge (p);
    int band = found;

    if (found >= 0)
    {
        const bool keepNewEdgeBand = found == newBand && inEdge && clock() - createdAt <= doubleClickKeepsNewBandMs;
        if (! keepNewEdgeBand)
        {
            undo.push (state);
            removeWithGroup (found);
            repaint();
            return;
        }
    }
    else
    {
        if (! inEdge)
            return;
        undo.push (state);
        band = lowestFreeBand();
        if (band < 0)
            return;
        set (band, "f", (float) freqForX (p.x));
        set (band, "byp", 0.0f);
    }

    // One High Pass or Low Pass band of the gentlest slope stays at the edge.
    set (band, "t", inLeftEdge (p) ? 3.0f : 4.0f);
    set (band, "g", 0.0f);
    set (band, "q", 1.0f);
    set (band, "on", 1.0f);
    justCreated = false;
    newBand = -1;
    focusBand = band;
    repaint();
}

void FreeEqGraph::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto p = e.position;
    int band = bandAt (p, wheelRadius);

    if (band < 0)
    {
        const auto area = plot();
        if (! (p.x >= area.x && p.x < area.right() && p.y >= 10.0f && p.y < area.bottom() + 6.0f))
            return;

        float nearest = 60.0f;
        for (int b = 0; b < numBands; ++b)
        {
            const float distance = std::abs (centre (b).x - p.x);
            if (isOn (b) && distance < nearest)
            {
                band = b;
                nearest = distance;
            }
        }
        if (band < 0 && selectedBand >= 0 && isOn (selectedBand))
            band = selectedBand;
        if (band < 0)
            return;
    }

    const auto now = clock();
    if (now - lastWheelEdit > wheelUndoRunMs)
        undo.push (state);
    lastWheelEdit = now;

    const float q = real (band, "q");
    if (! isCutType (type (band)))
    {
        const float size = juce::jlimit (0.02f, 0.25f, std::abs (wheel.deltaY) * 1.5f);
        const float step = wheel.deltaY > 0.0f ? size : -size;
        writeInGesture (band, "q", juce::jlimit (0.3f, 30.0f, q * (1.0f + step)));
    }
    else
    {
        if (now - lastSlopeStep < slopeStepMs)
            return;
        lastSlopeStep = now;
        const int order = juce::jlimit (1, 4, (int) std::nearbyint (q));
        writeInGesture (band, "q", (float) (wheel.deltaY > 0.0f ? std::min (order + 1, 4) : std::max (order - 1, 1)));
    }
    repaint();
}

bool FreeEqGraph::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)
    {
        if (selection == 0)
            return false;
        selection = 0;
        repaint();
        return true;
    }

    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        int band = -1;
        for (int b = 0; b < numBands && band < 0; ++b)
            if (isSelected (b) && isOn (b))
                band = b;
        if (band < 0 && focusBand >= 0 && isOn (focusBand))
            band = focusBand;
        if (band < 0)
            return false;

        undo.push (state);
        removeWithGroup (band);
        repaint();
        return true;
    }

    return false;
}

void FreeEqGraph::visibilityChanged()
{
    if (! isVisible())
        setSolo (-1);
}

//==============================================================================
void FreeEqGraph::timerCallback()
{
    if (dragBand >= 0 && dragBand != selectedBand)
        selectedBand = dragBand;
    else if (dragBand < 0 && selectedBand >= 0 && ! isOn (selectedBand))
        selectedBand = -1;

    if (soloHeld && ! isMouseButtonDown (true))
    {
        setSolo (-1);
        soloHeld = false;
    }

    const int soloed = soloedBand();
    if (soloed >= 0 && ! isOn (soloed))
        setSolo (-1);

    undoButton.setEnabled (undo.canUndo (state));
    undoButton.setAlpha (undoButton.isEnabled() ? 1.0f : 0.4f);

    if (! isShowing())
        return;

    auto picture = pictureState();
    const bool pictureChanged = picture != lastPictureState;
    lastPictureState = std::move (picture);

    if (scope.position.load (std::memory_order_relaxed) != lastAnalysedPosition || ! spectraSettled)
        compute();
    else if (pictureChanged)
        repaint();
}

} // namespace vela
