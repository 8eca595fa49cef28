#!/usr/bin/env bash
# Builds Vela Reverb and installs the VST3 and LV2 into the user's plug-in folders.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh

artefacts="build/plugin/VelaReverb_artefacts/Release"
vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
mkdir -p "$vst3_dir" "$lv2_dir"
rm -rf "$vst3_dir/Vela Reverb.vst3" "$lv2_dir/Vela Reverb.lv2"
cp -r "$artefacts/VST3/Vela Reverb.vst3" "$vst3_dir/"
cp -r "$artefacts/LV2/Vela Reverb.lv2" "$lv2_dir/"

echo
echo "Installed:"
echo "  VST3        $vst3_dir/Vela Reverb.vst3"
echo "  LV2         $lv2_dir/Vela Reverb.lv2"
echo "  Standalone  $(pwd)/$artefacts/Standalone/Vela Reverb"
