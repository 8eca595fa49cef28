# JUCE's modules compiled once into one static library. The plug-in, the tools, the tests and the
# benchmarks all link this target instead of the juce:: module targets, so the framework is built
# a single time per configuration.

add_library(vela_juce STATIC)

target_link_libraries(vela_juce
    PRIVATE
        juce::juce_audio_utils
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)

target_compile_definitions(vela_juce
    PUBLIC
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:vela_juce,COMPILE_DEFINITIONS>)

# The module headers and the module-availability definitions travel with the library.
target_include_directories(vela_juce INTERFACE $<TARGET_PROPERTY:vela_juce,INCLUDE_DIRECTORIES>)

# JUCE's own sources are third-party code: keep its warnings out of our build log.
set_target_properties(vela_juce PROPERTIES COMPILE_OPTIONS "-w")

# Our own targets use this for warnings.
add_library(vela_warnings INTERFACE)
target_compile_options(vela_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)
