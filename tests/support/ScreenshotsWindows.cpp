#include "ScreenshotsWindows.h"

#include <vector>

#include <windows.h>

juce::Image screenPixels (juce::Rectangle<int> area)
{
    const int w = area.getWidth(), h = area.getHeight();
    HDC screen = GetDC (nullptr);
    HDC memory = CreateCompatibleDC (screen);
    HBITMAP bitmap = CreateCompatibleBitmap (screen, w, h);
    auto* previous = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, w, h, screen, area.getX(), area.getY(), SRCCOPY);
    SelectObject (memory, previous);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<juce::uint32> pixels ((size_t) (w * h));
    GetDIBits (memory, bitmap, 0, (UINT) h, pixels.data(), &info, DIB_RGB_COLORS);

    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);

    juce::Image image (juce::Image::RGB, w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour (0xff000000 | pixels[(size_t) (y * w + x)]));
    return image;
}

namespace
{
    int screenDpi()
    {
        HDC screen = GetDC (nullptr);
        const int dpi = GetDeviceCaps (screen, LOGPIXELSX);
        ReleaseDC (nullptr, screen);
        return dpi;
    }
} // namespace

double screenScale() { return screenDpi() / 96.0; }

bool saveScreenshot (const juce::Image& shot, const juce::String& name)
{
    const auto folderName = juce::SystemStats::getEnvironmentVariable ("VELA_SCREENSHOTS", {});
    if (folderName.isEmpty())
        return true;

    const int dpi = screenDpi();
    const auto file = juce::File (folderName).getChildFile (dpi == 96 ? name + ".png" : name + "-" + juce::String (dpi) + "dpi.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (shot, out);
}
