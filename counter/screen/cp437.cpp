#include "counter/screen/cp437.h"

namespace screen {
namespace {

// Stand-ins for the bytes that are not ASCII: 0x00 to 0x1F, then 0x80 to 0xFF.
constexpr char kLowAscii[] = " oo****.#o#mfdd*><|!PS_|^v><L-^v";
constexpr char kHighAscii[] =
    "CueaaaaceeeiiiAA"   // 80-8F
    "EaAooouuyOUcLYPf"   // 90-9F
    "aiounNao?--%%!<>"   // A0-AF
    ".:#|++++++|+++++"   // B0-BF
    "++++-++++++++=++"   // C0-CF
    "+++++++++++#_||~"   // D0-DF
    "aBGpSsmtFTOd8fen"   // E0-EF
    "=+><()/~o..vn2# ";  // F0-FF

static_assert(sizeof kLowAscii == 33 && sizeof kHighAscii == 129);

}  // namespace

char cp437ToAscii(uint8_t byte) {
  if (byte < 0x20) return kLowAscii[byte];
  if (byte == 0x7F) return '^';
  if (byte < 0x80) return static_cast<char>(byte);
  return kHighAscii[byte - 0x80];
}

}  // namespace screen
