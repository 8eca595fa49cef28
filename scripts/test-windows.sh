#!/usr/bin/env bash
# The whole Windows proof, for CI beside scripts/test.sh: the cross-build with its installer and
# zip (scripts/build-windows.sh), then every check under Wine (scripts/check-windows.sh). From a
# clean clone with nothing cached it takes about 20 minutes on a 2-core machine, most of it
# the libraries' and the framework's cross-builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-windows.sh
bash scripts/check-windows.sh
