// Bounds of every control: a grid of 104 px cells right of the logo column and below the header.
#include "vela/ui/Editor.h"

namespace vela
{

void Editor::resized()
{
    const int w = getWidth(), h = getHeight();
    const int L = std::min (w, kLogoColumn), T = std::min (h, kHeaderHeight);

    if (meterHidden)
        meterArea = {};
    else
    {
        const int m = std::min (w - L, kMeterColumn);
        meterArea = { L + (w - L) - m + 24, T + 18, std::max (0, m - 48), std::max (0, (h - T) - 44) };
    }

    if (powerButton != nullptr)
        powerButton->setBounds (columns * kCellWidth + 84, 11, 98, 24);

    for (auto* c : controls)
    {
        const int X = L + c->x, Y = T + c->y, H = c->height;
        const int k = std::min (H, 18);
        c->label.setBounds (X, Y, kCellWidth, k);
        const int M = Y + k;
        int R = H - k;

        if (c->hasMini)
        {
            const int b = std::min (R, 20);
            R -= b;
            c->button->setBounds (X + 14, M + R - (20 - b) / 2, 76, 20);
            if (c->slider != nullptr)
                c->slider->setBounds (X, M, kCellWidth, R);
        }
        else
        {
            if (c->slider != nullptr)
                c->slider->setBounds (X, M, kCellWidth, R);

            if (c->button != nullptr)
            {
                if (c->grouped)
                    c->button->setBounds (X + 10, M + (R - 28) / 2, 84, 28);
                else
                    c->button->setBounds (X + 6, M + (R - 28) / 2, 92, 28);
                if (c->slider == nullptr)
                    c->label.setBounds (X, M + (R - 18) / 2 - 27, kCellWidth, 18);
            }
        }

        if (c->combo != nullptr)
        {
            c->combo->setBounds (X + 6, M + (R - 26) / 2, 92, 26);
            c->label.setBounds (X, M + R / 2 - 36, kCellWidth, 18);
        }
    }

    placeRings();
}

void Editor::placeRings()
{
    for (size_t i = 0; i < minis.size(); ++i)
    {
        auto& mini = minis[i];
        const auto& label = mini.knob->label;
        const auto bounds = label.getBounds();
        const int n = mini.button->getButtonText().length();
        const int bw = n < 2 ? 18 : (n <= 4 ? 32 : 40);

        bool second = false;
        for (size_t j = 0; j < i; ++j)
            second = second || minis[j].knob == mini.knob;

        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (label.getFont(), label.getText(), 0.0f, 0.0f);
        const int tw = juce::roundToInt (glyphs.getBoundingBox (0, -1, true).getWidth());
        const int cx = bounds.getX() + bounds.getWidth() / 2;

        const int x = second ? std::min (cx - tw / 2 - bw - 4, bounds.getX() - 4)
                             : std::max (cx + tw / 2 + 4, bounds.getRight() - bw + 4);
        mini.button->setBounds (x, bounds.getY() + 2, bw, 14);
        mini.button->setVisible (label.isVisible());
    }
}

} // namespace vela
