#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Checks that a shared library exports exactly the public functions.
set -euo pipefail
lib=${1:-build/libQZ_DataProcess.so}
expected="PCCapturePicture PCCreateAudioProcess PCCreateVideoProcess PCDestroyAudioProcess PCDestroyVideoProcess
PCSetContrast PCSetCropRect PCSetExFilterFlag PCSetFlipFlag PCSetVideoBrightness PCSetVideoSaturation
PCSetVolum PCSetWatermarkHideFlag PCSetWatermarkImage PCSetWatermarkImageAlign PCSetWatermarkResource
PCSetWatermarkResourceAlign QZRegisterResource"
# Extensions (include/QZ_DataProcessExt.h), beside the defined functions.
expected="$expected QZXGetOutputSize QZXProcessPlanes QZXSetAudioQuality QZXGetPlacement QZXSetDiagnosticRoute
QZXSetSourcePixelAspect QZXSetOrientation QZXSetHue QZXSetGamma QZXSetColorimetry QZXSetCpuLevel
QZXSetThreads"
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWw]$/ {print $3}' | sort)
want=$(echo $expected | tr ' ' '\n' | sort)
if [ "$actual" != "$want" ]; then
  echo "exports of $lib differ from the public functions:"
  diff <(echo "$want") <(echo "$actual") || true
  exit 1
fi
echo "exports of $lib: $(echo "$actual" | wc -l) public functions (defined and extensions), nothing else"
