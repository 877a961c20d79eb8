// Mode dispatch of the bitmap scalers.
#include "QZ_Pixel.h"

namespace qz {

int32_t ScaleDib32(const PlaneView& src, const PlaneView& dst, int32_t mode) {
    switch (mode) {
        case 0:
        case 2:
            return ScaleDib32Bilinear(src, dst);
        case 1:
            return ScaleDib32Nearest(src, dst);
        case 3:
            return ScaleDib32Bicubic(src, dst);
        default:
            return 0;
    }
}

int32_t ScaleDib8(const PlaneView& src, const PlaneView& dst, int32_t mode) {
    switch (mode) {
        case 0:
        case 2:
            return ScaleDib8Bilinear(src, dst);
        case 1:
            return ScaleDib8Nearest(src, dst);
        default:
            return 0;
    }
}

}  // namespace qz
