# JUCE's modules compiled once into a static library. The plug-in, the tools, the tests and the
# benchmarks link these targets instead of the juce:: module targets, so the framework is built a
# single time per configuration. vela_juce_host holds the modules a host needs, with VST3 and LV2
# hosting, for the programs that load the built plug-ins as a host does (it never links with
# vela_juce).

# Debian's framework decodes PNG and JPEG with the system's libpng and libjpeg: on Linux, Debian's;
# on Windows, the cross-built ones (scripts/build-windows-deps.sh), with zlib from mingw-w64.
if(WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VELA_IMAGE_LIBRARIES REQUIRED IMPORTED_TARGET libpng libjpeg zlib)
    set(vela_image_libraries PkgConfig::VELA_IMAGE_LIBRARIES)
else()
    set(vela_image_libraries juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

function(vela_add_juce_library name modules)
    add_library(${name} STATIC)

    target_link_libraries(${name}
        PRIVATE
            ${modules}
        PUBLIC
            juce::juce_recommended_config_flags
            ${vela_image_libraries})

    target_compile_definitions(${name}
        PUBLIC
            JUCE_USE_FLAC=0
            JUCE_USE_OGGVORBIS=0
            JUCE_WEB_BROWSER=0
            JUCE_USE_CURL=0
            JUCE_DISPLAY_SPLASH_SCREEN=0
            JUCE_REPORT_APP_USAGE=0
            JUCE_STRICT_REFCOUNTEDPOINTER=1
            JUCE_MODAL_LOOPS_PERMITTED=1
            ${ARGN}
        INTERFACE
            $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)

    # The module headers and the module-availability definitions travel with the library.
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)

    # JUCE's own sources are third-party code: keep its warnings out of our build log. (Added to
    # the options every target has, such as -ffp-contract=off.)
    target_compile_options(${name} PRIVATE -w)
endfunction()

vela_add_juce_library(vela_juce "juce::juce_audio_utils;juce::juce_dsp")
# The hosting programs only load plug-ins, open their editors and read audio files.
# (The LV2 plug-in is built for Linux only, so only there is it hosted.)
set(vela_hosted_formats JUCE_PLUGINHOST_VST3=1)
if(NOT WIN32)
    list(APPEND vela_hosted_formats JUCE_PLUGINHOST_LV2=1)
endif()
vela_add_juce_library(vela_juce_host "juce::juce_audio_processors;juce::juce_audio_formats" ${vela_hosted_formats})
# Only the tests and benchmarks host plug-ins: build it when one of them needs it.
set_target_properties(vela_juce_host PROPERTIES EXCLUDE_FROM_ALL TRUE)

# Our own targets use this for warnings. (-Wno-psabi: the 8-lane vector helpers are always
# inlined into AVX2 code, so GCC's note about passing AVX vectors between functions does not apply.)
add_library(vela_warnings INTERFACE)
target_compile_options(vela_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Wno-psabi)
