#include "video/PictureDrop.h"

namespace korvel {

const char* PictureDropName(PictureDrop reason) {
  switch (reason) {
    case PictureDrop::kNone:
      return "";
    case PictureDrop::kLost:
      return "lost";
    case PictureDrop::kFragments:
      return "fragments";
    case PictureDrop::kType:
      return "type";
    case PictureDrop::kQReserved:
      return "q-reserved";
    case PictureDrop::kHeader:
      return "header";
    case PictureDrop::kSize:
      return "size";
    case PictureDrop::kTooLarge:
      return "too-large";
    case PictureDrop::kAwaitingKey:
      return "awaiting-key";
    case PictureDrop::kNoConfig:
      return "no-config";
  }
  return "";
}

}  // namespace korvel
