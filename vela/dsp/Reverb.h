#pragma once

namespace vela
{

/** The stereo reverberator. */
class Reverb
{
public:
    // Settings, written by the owner before apply().
    int mode = 1;
    float size = 0.5f;
    float decay = 1.8f;
    float pre = 20.0f;
    float damp = 0.3f;
    float shimmer = 0.0f;
};

} // namespace vela
