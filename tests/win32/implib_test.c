// SPDX-License-Identifier: BSD-2-Clause
/* A host that includes the public header and links the import library:
 * every export, named or by ordinal only, resolves at load and answers a
 * null object as it should. */
#include <stdio.h>

#include "QZ_DataProcess.h"

int main(void) {
    int failures = 0;
    RECT r = {0, 0, 2, 2};
    OutputTarget target = {16, 16, 0, 0};
    if (PCCreateVideoProcess(NULL, &target) != NULL) ++failures;
    if (PCCreateAudioProcess(NULL, 44100, 2, 16) != NULL) ++failures;
    if (PCCapturePicture(NULL, L"x.bmp", 0, 0) != 0) ++failures;
    PCDestroyVideoProcess(NULL);
    PCDestroyAudioProcess(NULL);
    PCSetCropRect(NULL, &r);
    PCSetVideoBrightness(NULL, 1);
    PCSetContrast(NULL, 1);
    PCSetVideoSaturation(NULL, 1);
    PCSetWatermarkResource(NULL, NULL, L"LOGO", &r, 1);
    PCSetVolum(NULL, 1);
    PCSetWatermarkHideFlag(NULL, 1);
    PCSetExFilterFlag(NULL, 1);
    PCSetFlipFlag(NULL, 1);
    PCSetWatermarkImage(NULL, NULL, NULL, &r, 1);
    PCSetWatermarkResourceAlign(NULL, NULL, L"LOGO", 1, 1);
    PCSetWatermarkImageAlign(NULL, NULL, NULL, 1, 1);
    printf("%s: import library, %d failed\n", failures == 0 ? "PASS" : "FAIL", failures);
    return failures == 0 ? 0 : 1;
}
